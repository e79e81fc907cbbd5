import { useEffect } from 'react';
import { shell } from '../shell/internals';

// The print test page: two A4 pages, then the ready signal once the fonts
// are in, so the PDF never shows a fallback face.
export function PrintSample() {
  useEffect(() => {
    let cancelled = false;
    (document.fonts?.ready ?? Promise.resolve()).then(() => {
      if (!cancelled) shell()?.invoke('print_ready').catch(() => undefined);
    });
    return () => {
      cancelled = true;
    };
  }, []);
  return (
    <div className="print-sample">
      <section className="print-page">
        <h1>Tobrek Cut</h1>
        <p className="mono">PRINT-SAMPLE-PAGE-1</p>
      </section>
      <section className="print-page">
        <h1>Tobrek Cut</h1>
        <p className="mono">PRINT-SAMPLE-PAGE-2</p>
      </section>
    </div>
  );
}
