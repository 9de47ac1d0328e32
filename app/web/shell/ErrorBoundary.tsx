// Keeps a failure while drawing one part of a window inside that part. Without it React unmounts
// the whole page on the first error thrown while rendering, and the window goes blank with the
// user's unsaved typing. The documents and their text live outside the parts wrapped here, so
// "retry" draws the part again from the same state.

import { Component, type ErrorInfo, type ReactNode } from "react";
import { reportError } from "./errorSink";

interface ErrorBoundaryProps {
  /** What the part is, for the message and the log ("title bar controls", "editor"). */
  name: string;
  /** Draws the failed part as a block (a whole area) instead of a line of text. */
  block?: boolean;
  /** When this changes (another document is shown), a failed part draws again. */
  resetKey?: unknown;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: { message: string } | null;
}

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return typeof error === "string" && error ? error : "unknown error";
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: { message: messageOf(error) } };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    reportError(`draw the ${this.props.name}${info.componentStack ? ` (${info.componentStack.trim().split("\n")[0]?.trim()})` : ""}`, error);
  }

  override componentDidUpdate(previous: ErrorBoundaryProps): void {
    if (this.state.error && !Object.is(previous.resetKey, this.props.resetKey)) this.setState({ error: null });
  }

  private readonly retry = () => this.setState({ error: null });

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    const Tag = this.props.block ? "div" : "span";
    return (
      <Tag className={`error-boundary${this.props.block ? " error-boundary-block" : ""}`} role="alert" data-error-boundary={this.props.name}>
        <span title={error.message}>the {this.props.name} failed to draw</span>
        <button type="button" className="quiet-action" onClick={this.retry}>
          retry
        </button>
      </Tag>
    );
  }
}
