import { Component, Fragment, type ReactNode } from "react";
import { ActionButton } from "../shared/ActionButton";

interface State {
  error: unknown;
  attempt: number;
}

/**
 * Keeps a page that fails to draw (a reply of a shape it does not expect, for example) inside the
 * page area: the page shows what went wrong and the frame around it stays usable.
 */
export class PageErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error ?? "Unknown error" };
  }

  render() {
    const { error, attempt } = this.state;
    // "Try again" draws the page anew, with its calls made afresh.
    if (!error) return <Fragment key={attempt}>{this.props.children}</Fragment>;
    return (
      <div role="alert" data-testid="page-error" className="panel mx-auto mt-2 max-w-[560px] rounded-2xl p-6">
        <h1 className="text-lg font-semibold">This page ran into a problem</h1>
        <p className="mt-2 text-sm text-zinc-400">
          Vask got an answer it didn't expect while drawing this page. The rest of the window still works: try again,
          or pick another page.
        </p>
        <p className="mt-3 font-mono text-xs break-words text-zinc-500 select-text">
          {error instanceof Error ? error.message : String(error)}
        </p>
        <ActionButton className="mt-5" onClick={() => this.setState({ error: null, attempt: attempt + 1 })}>
          Try again
        </ActionButton>
      </div>
    );
  }
}
