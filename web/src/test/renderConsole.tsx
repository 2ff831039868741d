import { act, render, screen } from "@testing-library/react";
import { MemoryRouter, useLocation, useNavigate, type NavigateFunction } from "react-router";
import { ConsoleRoutes } from "../shell/ConsoleRoutes";

/** The console's routes in a memory router whose history starts with `entries` (the last one shown). */
export function renderConsole(entries: string[]) {
  let navigate: NavigateFunction = () => {};
  function Probe() {
    navigate = useNavigate();
    return <output data-testid="location">{useLocation().pathname}</output>;
  }
  render(
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      <ConsoleRoutes />
      <Probe />
    </MemoryRouter>,
  );
  return {
    location: () => screen.getByTestId("location").textContent,
    go: (to: string) => act(async () => void navigate(to)),
    back: () => act(async () => void navigate(-1)),
  };
}

export const USER = '{"username":"operator","user_id":"u-1234567890"}';
