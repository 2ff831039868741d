export function App() {
  return <h1>塔霖</h1>;
}
