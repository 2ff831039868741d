import { HashRouter } from "react-router";
import { ConsoleRoutes } from "./ConsoleRoutes";

export function App() {
  return (
    <HashRouter>
      <ConsoleRoutes />
    </HashRouter>
  );
}
