import { render, screen } from "@testing-library/react";
import { App } from "./App";

it("renders the brand", () => {
  render(<App />);
  expect(screen.getByText("塔霖")).toBeInTheDocument();
});
