import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
});
afterEach(() => {
  delete window.__ORVEX_IPC__;
});
