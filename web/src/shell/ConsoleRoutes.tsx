import { Navigate, Route, Routes } from "react-router";
import { MonitorPage } from "../pages/monitor/MonitorPage";
import { LoginPage } from "../session/LoginPage";
import { UnauthorizedRedirect } from "../session/UnauthorizedRedirect";
import { ConsoleShell } from "./ConsoleShell";
import {
  AgentElementsPage,
  ComparePage,
  DatasetPage,
  EvaluationPage,
  EvolvePage,
  ModelConfigPage,
  TestsPage,
  TracePage,
} from "./pages";
import { ToastArea } from "../toast/ToastArea";

/** Everything inside the router; the router itself is chosen by the caller (hash history in the app). */
export function ConsoleRoutes() {
  return (
    <>
      <UnauthorizedRedirect />
      <Routes>
        <Route path="/login" element={<LoginPage />} />
        <Route element={<ConsoleShell />}>
          <Route path="/" element={<MonitorPage />} />
          <Route path="/evolve" element={<EvolvePage />} />
          <Route path="/evaluation" element={<EvaluationPage />} />
          <Route path="/harness" element={<AgentElementsPage />} />
          <Route path="/dataset" element={<DatasetPage />} />
          <Route path="/tests" element={<TestsPage />} />
          <Route path="/config" element={<ModelConfigPage />} />
          <Route path="/traces/:traceId" element={<TracePage />} />
          <Route path="/compare/:baseline/:candidate" element={<ComparePage />} />
        </Route>
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
      <ToastArea />
    </>
  );
}
