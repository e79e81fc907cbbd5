// Text of either script that may hold numbers (a telephone or a date in an
// address, a street number): the text keeps its own direction and each
// number in it reads left to right, also inside Arabic.
import type { ReactNode } from 'react';

// An optional "+", then digits possibly broken by spaces, no-break spaces,
// ".", "/" or "-", ending with a digit.
const NUMBER_RUN = /\+?\d(?:[\d \u00a0./-]*\d)?/g;

export function MixedText({ text }: { text: string }) {
  const parts: ReactNode[] = [];
  let last = 0;
  for (const run of text.matchAll(NUMBER_RUN)) {
    const at = run.index;
    if (at > last) parts.push(text.slice(last, at));
    parts.push(
      <bdi key={at} dir="ltr">
        {run[0]}
      </bdi>,
    );
    last = at + run[0].length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return <bdi>{parts}</bdi>;
}

// One line for each line of the text, each in the direction of its own
// content; an empty line keeps its height (a no-break space, which no white
// space rule collapses).
export function MultiLineText({ text }: { text: string }) {
  return (
    <>
      {text.split(/\r?\n/).map((line, i) => (
        <div key={i} dir="auto">
          {line === '' ? '\u00a0' : <MixedText text={line} />}
        </div>
      ))}
    </>
  );
}
