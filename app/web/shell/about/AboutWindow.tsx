import { useEffect, type MouseEvent } from "react";
import { isInsideShell, openUrl } from "../platform";
import { DRAG_REGION_ATTRIBUTE } from "../platform/dragRegion";
import { closeCurrentWindow } from "../windowAdapter";
import appIcon from "./app-icon.png";
import "./AboutWindow.css";
import { reportTo } from "../errorSink";

export const APP_NAME = "Orvex";
export const APP_VERSION = "1.8.0";
export const PRODUCT_WEBSITE_URL = "https://orvex.io/";

function openWebsite(event: MouseEvent<HTMLAnchorElement>) {
  // Inside the shell the link goes to the default browser through the opener; a plain browser
  // follows it as usual.
  if (!isInsideShell()) return;
  event.preventDefault();
  openUrl(PRODUCT_WEBSITE_URL).catch(reportTo("open the web site"));
}

export default function AboutWindow() {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      closeCurrentWindow().catch(reportTo("close the About window"));
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  return (
    <div className="about-window-root">
      <div className="about-window-drag-strip" {...{ [DRAG_REGION_ATTRIBUTE]: "" }} aria-hidden="true" />
      <div className="about-window-body">
        <img className="about-app-icon" src={appIcon} width={64} height={64} alt="" draggable={false} aria-hidden="true" />
        <h1 className="about-app-name">{APP_NAME}</h1>
        <p className="about-app-version">Version {APP_VERSION}</p>
        <p className="about-app-copyright">© {APP_NAME}. All rights reserved.</p>
        <div className="about-actions">
          <a className="quiet-action about-link" href={PRODUCT_WEBSITE_URL} target="_blank" rel="noreferrer" onClick={openWebsite}>
            orvex.io
          </a>
        </div>
      </div>
    </div>
  );
}
