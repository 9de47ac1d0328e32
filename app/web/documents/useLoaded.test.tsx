import { act, render, screen } from "@testing-library/react";
import { Suspense, lazy, type ComponentType } from "react";
import { describe, expect, it } from "vitest";
import { trackLoad } from "./lazyLoads";
import { useLoaded } from "./useLoaded";

type View = ComponentType<{ label: string }>;
const Loaded: View = ({ label }) => <p>{label}</p>;

function Host({ load, failed }: { load: ReturnType<typeof trackLoad<{ default: View }>>; failed: View }) {
  const View = useLoaded(load, failed);
  return View ? <View label="the note" /> : <p>loading</p>;
}

describe("useLoaded", () => {
  it("renders code that is already in on the first render, without a loading state", async () => {
    const load = trackLoad(async () => ({ default: Loaded }));
    await load();
    const frames: string[] = [];
    const Probe = () => {
      const View = useLoaded(load, Loaded);
      frames.push(View ? "view" : "loading");
      return null;
    };
    render(<Probe />);
    expect(frames[0]).toBe("view");
  });

  it("shows the loading state until the code is in, then the view", async () => {
    let arrive: (module: { default: View }) => void = () => {};
    const load = trackLoad(() => new Promise<{ default: View }>((resolve) => (arrive = resolve)));
    render(<Host load={load} failed={Loaded} />);
    expect(screen.getByText("loading")).toBeTruthy();
    await act(async () => arrive({ default: Loaded }));
    expect(screen.getByText("the note")).toBeTruthy();
  });

  it("hands a failed load to the component that shows the failure", async () => {
    const load = trackLoad<{ default: View }>(() => Promise.reject(new Error("chunk missing")));
    const Failed = lazy(async () => ({ default: (() => <p>could not load</p>) as View }));
    render(
      <Suspense fallback={null}>
        <Host load={load} failed={Failed} />
      </Suspense>,
    );
    expect(await screen.findByText("could not load")).toBeTruthy();
  });
});
