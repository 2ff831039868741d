import { act, render, screen } from "@testing-library/react";
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from "react-router";
import { ConsoleRoutes } from "../shell/ConsoleRoutes";

/** The console's routes in a memory router whose history starts with `entries` (the last one shown). */
export function renderConsole(entries: string[]) {
  let navigate: NavigateFunction = () => {};
  function Probe() {
    navigate = useNavigate();
    const location = useLocation();
    return (
      <>
        <output data-testid="location">{location.pathname}</output>
        <output data-testid="location-state">{JSON.stringify(location.state)}</output>
      </>
    );
  }
  render(
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <ConsoleRoutes />
      <Probe />
    </MemoryRouter>,
  );
  return {
    location: () => screen.getByTestId("location").textContent,
    /** The history entry's state, as the page was handed it. */
    state: () => JSON.parse(screen.getByTestId("location-state").textContent || "null"),
    go: (to: string, state?: unknown) => act(async () => void navigate(to, { state })),
    back: () => act(async () => void navigate(-1)),
  };
}

export const USER = '{"username":"operator","user_id":"u-1234567890"}';
