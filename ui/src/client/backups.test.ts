// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { translateIn, type Lang } from '../i18n';
import { formatBackupSize, stampToDate } from './backups';

const NBSP = '\u00a0';

describe('formatBackupSize', () => {
  it.each<[number, Lang, string]>([
    [0, 'en', '1 KB'],
    [1, 'fr', '1 Ko'],
    [1025, 'en', '2 KB'],
    [1_048_575, 'en', '1,024 KB'],
    [1_048_575, 'fr', `1${NBSP}024 Ko`],
    [1_048_575, 'ar', `1${NBSP}024 ك.ب`],
    [1_048_576, 'en', '1 MB'],
    [1_572_864, 'en', '1.5 MB'],
    [1_572_864, 'fr', '1,5 Mo'],
    [1_572_864, 'ar', '1,5 م.ب'],
    [1_100_480_512, 'en', '1,049.5 MB'],
  ])('%d bytes in %s', (bytes, lang, shown) => {
    expect(formatBackupSize(bytes, lang, (key, values) => translateIn(lang, key, values))).toBe(shown);
  });
});

describe('stampToDate', () => {
  it('shows a stamp of the fifteen-character form as a date and time, any other as nothing', () => {
    expect(stampToDate('20250301-081530')).toBe('2025-03-01 08:15:30');
    expect(stampToDate('20250301-08153')).toBe('');
    expect(stampToDate('2025030-1081530')).toBe('');
  });
});
