import { Fragment, type ComponentType, type ReactNode } from 'react';
import { rawText, fill, type Values } from './index';
import { useT } from './index';

export type Markers = Record<string, ComponentType<{ children?: ReactNode }>>;

export type Run = { marker: string | null; text: string };

// Splits a text at its <c>…</c> and <f>…</f> markers before the placeholders
// are filled, so a value can never open or close a marker.
export function splitMarkers(text: string): Run[] {
  const runs: Run[] = [];
  const re = /<([a-z])>([\s\S]*?)<\/\1>/g;
  let at = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (m.index > at) runs.push({ marker: null, text: text.slice(at, m.index) });
    runs.push({ marker: m[1], text: m[2] });
    at = m.index + m[0].length;
  }
  if (at < text.length) runs.push({ marker: null, text: text.slice(at) });
  return runs;
}

// A key rendered as rich text: each marked run inside the widget its marker
// names (a number or a code kept as an isolated left-to-right run).
export function Rich({ k, values, markers }: { k: string; values?: Values; markers: Markers }) {
  const { lang } = useT();
  const text = rawText(k, lang);
  if (text === undefined) return <>{k}</>;
  return (
    <>
      {splitMarkers(text).map((run, i) => {
        const filled = fill(run.text, values);
        const Marker = run.marker ? markers[run.marker] : undefined;
        return <Fragment key={i}>{Marker ? <Marker>{filled}</Marker> : filled}</Fragment>;
      })}
    </>
  );
}
