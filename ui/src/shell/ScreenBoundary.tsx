import { Component, type ErrorInfo, type ReactNode } from 'react';
import { logClientError } from '../client/errors';
import { useT } from '../i18n';

export function ScreenCrashed() {
  const { t } = useT();
  return (
    <div className="screen-crashed">
      <div className="alert alert-danger" role="alert">
        {t('shell.crashed')}
      </div>
      <button type="button" className="button button-primary" onClick={() => window.location.reload()}>
        {t('shell.reload')}
      </button>
    </div>
  );
}

// Contains a failure of the current screen; the frame around it stays usable.
export class ScreenBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    const e = error instanceof Error ? error : new Error(String(error));
    logClientError('react', `${e.name}: ${e.message}\n${info.componentStack ?? ''}`);
  }

  render() {
    return this.state.failed ? <ScreenCrashed /> : this.props.children;
  }
}
