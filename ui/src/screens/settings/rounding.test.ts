// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { emptyRounding, fillRounding, placeRoundingError, roundingToSend, type RoundingState } from './rounding';

const state = (over: Partial<RoundingState>): RoundingState => ({ ...emptyRounding(), ...over });

describe('the workshop rounding on the page', () => {
  it('fills from the list, ignoring count kinds and treating anything else as empty', () => {
    expect(
      fillRounding([
        { outputKind: 'glass_dimension', mode: 'floor', increment: '0.5mm' },
        { outputKind: 'piece_count', mode: 'ceil', increment: '1' },
      ]),
    ).toEqual(state({ glass_dimension: { mode: 'floor', increment: '0.5mm' } }));
    expect(fillRounding(null)).toEqual(emptyRounding());
  });

  it('sends one trimmed element per kind that has a mode, in kind order; a kind not set is left out', () => {
    const s = state({
      gasket_length: { mode: 'ceil', increment: '  ' },
      cut_length: { mode: 'half_away_from_zero', increment: ' 1mm ' },
      glass_dimension: { mode: 'none', increment: '2mm' },
    });
    expect(roundingToSend(s)).toEqual([
      { outputKind: 'cut_length', mode: 'half_away_from_zero', increment: '1mm' },
      { outputKind: 'gasket_length', mode: 'ceil', increment: '' },
    ]);
    expect(roundingToSend(emptyRounding())).toEqual([]);
  });

  const two = state({ cut_length: { mode: 'floor', increment: '1mm' }, gasket_length: { mode: 'ceil', increment: '' } });
  const twoFilled = state({ cut_length: { mode: 'floor', increment: '1mm' }, gasket_length: { mode: 'ceil', increment: 'x' } });
  const one = state({ glass_dimension: { mode: 'floor', increment: '0mm' } });

  it.each([
    ['the kind the refusal names', { code: 'E_ROUNDING_DUPLICATE_KIND', params: { output_kind: 'glass_dimension' } }, twoFilled, 'glass_dimension'],
    ['a named count kind does not place it', { code: 'E_ROUNDING_KIND_NOT_SETTABLE', params: { output_kind: 'piece_count' } }, twoFilled, null],
    ['the only set kind with a blank increment', { code: 'E_INVALID_INCREMENT' }, two, 'gasket_length'],
    ['the only set kind', { code: 'E_INVALID_INCREMENT' }, one, 'glass_dimension'],
    ['the general alert otherwise', { code: 'E_QUANTITY_SYNTAX' }, twoFilled, null],
    ['a text error with nothing set', 'database error: locked', emptyRounding(), null],
  ])('places a refusal under %s', (_, error, s, expected) => {
    expect(placeRoundingError(error, s)).toBe(expected);
  });
});
