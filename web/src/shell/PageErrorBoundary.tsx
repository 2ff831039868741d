import { Component, Fragment, type ReactNode } from "react";

interface State {
  failed: boolean;
  error: unknown;
  /** Counts the retries; a new count mounts the page afresh, so it loads again. */
  attempt: number;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Stands around the page of the current route: a page that fails while rendering (say, on an
 * answer of a shape nobody expected) shows a card with the error in the shell, instead of
 * leaving the whole window blank.
 */
export class PageErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { failed: true, error };
  }

  retry = () => this.setState(({ attempt }) => ({ failed: false, error: null, attempt: attempt + 1 }));

  render() {
    if (!this.state.failed) return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
    return (
      <div className="page-error" role="alert">
        <h2 className="page-error-title">页面出错</h2>
        <p className="page-error-text">{errorText(this.state.error)}</p>
        <button type="button" className="config-button secondary" onClick={this.retry}>
          重试
        </button>
      </div>
    );
  }
}
