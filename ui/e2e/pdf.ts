// Reading back the PDF files the program printed, with poppler's tools.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { shots } from './screen';

export const run = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: 'utf8' });

// The text of the file, or of one of its pages, laid out as printed.
export const pdfText = (file: string, page?: number) =>
  run('pdftotext', '-layout', ...(page === undefined ? [] : ['-f', String(page), '-l', String(page)]), file, '-');

export const pageCount = (file: string) => Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', file))?.[1] ?? 0);

export const A4 = /Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/;

// poppler gives a lam-alef ligature's letters (and a few other pairs) in
// the order of the glyph, sometimes with a space, so Arabic is compared
// without those letters, spaces and the direction marks it adds.
export const loose = (text: string) => text.replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '').replace(/[لاأإآىي\s]/g, '');
export const holds = (text: string, part: string) => loose(text).includes(loose(part));

// The PDF's pages as PNG files in build/screenshots/, to be looked at.
export function renderPages(file: string, name: string): void {
  mkdirSync(shots, { recursive: true });
  for (const old of readdirSync(shots)) if (old.startsWith(`${name}-`) && old.endsWith('.png')) rmSync(join(shots, old));
  run('pdftoppm', '-r', '70', '-png', file, join(shots, name));
}
