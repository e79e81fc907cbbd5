// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { clampBottom, moveDivider, parseBottom, parseWeights } from './paneMath';

describe('moving a divider', () => {
  const cases: Array<[string, number[], number[], number, number, number[]]> = [
    // 600 px for weights 1 and 1: the right pane keeps its 120 px, so 180 px of the 250 move.
    ['a drag stops at the next pane minimum', [1, 1], [120, 120], 250, 600, [1.6, 0.4]],
    ['a drag stops at the own pane minimum', [1, 1], [120, 120], -250, 600, [0.4, 1.6]],
    ['a small move is taken whole', [1, 3], [120, 120], 16, 800, [1.08, 2.92]],
    ['minimums that cannot both hold move nothing', [1, 1], [200, 200], 10, 300, [1, 1]],
    ['a zero width counts one weight per pixel', [100, 100], [120, 120], 50, 0, [100, 100]],
  ];
  it.each(cases)('%s', (_name, weights, mins, d, width, expected) => {
    const got = moveDivider(weights, mins, 0, d, width);
    expect(got).toHaveLength(expected.length);
    got.forEach((w, i) => expect(w).toBeCloseTo(expected[i], 9));
  });
});

describe('stored values', () => {
  it.each([
    ['[2,1]', 2, [2, 1]],
    ['[2,1,1]', 2, null],
    ['[2,0]', 2, null],
    ['[2,-1]', 2, null],
    ['[2,"1"]', 2, null],
    ['{"a":1}', 2, null],
    ['not json', 2, null],
  ] as const)('weights %s for %i panes', (text, count, expected) => {
    expect(parseWeights(text, count)).toEqual(expected);
  });

  it.each([
    ['0.7', 0.7],
    ['0.1', 0.1],
    ['0.71', null],
    ['0.05', null],
    ['', null],
    ['abc', null],
  ] as const)('bottom fraction %s', (text, expected) => {
    expect(parseBottom(text)).toBe(expected);
  });

  it.each([
    [0.7 + 0.05, 0.7],
    [0.4 + 0.05, 0.45],
    [0.1 - 0.05, 0.1],
    [0.333, 0.33],
  ])('a new fraction %f is kept as %f', (fraction, expected) => {
    expect(clampBottom(fraction)).toBe(expected);
  });
});
