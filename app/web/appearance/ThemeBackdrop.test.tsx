import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeIpc } from "../test/fakeIpc";
import { backdropIsVideo, ThemeBackdrop } from "./ThemeBackdrop";

describe("theme backdrop", () => {
  it.each([
    ["orvex-theme://localhost/background.webm", null, true],
    ["orvex-theme://localhost/background.webm", "image", false],
    ["orvex-theme://localhost/clip%2EMP4?x=1", null, true],
    ["orvex-theme://localhost/background.png", null, false],
    ["orvex-theme://localhost/background.png", "video", true],
    ["not a url.WEBM", null, true],
  ] as const)("%s with kind %s is a video: %s", (source, kind, video) => {
    expect(backdropIsVideo(source, kind)).toBe(video);
  });

  it("shows the host's backdrop, follows theme changes and hides itself when the call fails", async () => {
    const ipc = installFakeIpc("main");
    let answer: unknown = { backdropKind: "video", videoSrc: " orvex-theme://localhost/background.webm " };
    ipc.handle("theme_read_background_video", () => {
      if (answer === "fail") throw "no profile";
      return answer;
    });
    const presence = vi.fn();
    render(<ThemeBackdrop onPresenceChange={presence} />);
    await act(async () => flushPromises(20));
    const video = document.querySelector("video");
    expect(video?.getAttribute("src")).toBe("orvex-theme://localhost/background.webm");
    expect(video?.className).toBe("pointer-events-none fixed inset-0 z-0 h-full w-full object-cover select-none");
    expect(presence).toHaveBeenLastCalledWith(true);

    answer = { backdropKind: "image", videoSrc: "orvex-theme://localhost/background.jpg" };
    await act(async () => {
      ipc.emit("theme_stylesheets_changed", { profile: "generated" });
      await flushPromises(20);
    });
    expect(document.querySelector("video")).toBeNull();
    expect(document.querySelector("img")?.getAttribute("src")).toBe("orvex-theme://localhost/background.jpg");

    answer = "fail";
    await act(async () => {
      ipc.emit("theme_stylesheets_changed", { profile: "generated" });
      await flushPromises(20);
    });
    expect(document.querySelector("img")).toBeNull();
    expect(presence).toHaveBeenLastCalledWith(false);
  }, 60000);
});
