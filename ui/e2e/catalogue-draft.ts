// Shared steps of the catalogue browser tests: a copy of the example made
// through the screen, and the data rows of a draft's grid.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';

const wait = { timeout: 30_000 };

export const rowsOf = (grid: Locator) =>
  grid.locator('[role="row"][aria-rowindex]:not([aria-rowindex="1"]):not(.grid-new-row)');

// Copies the example as the workshop's system "mine" and waits for its editor.
export async function newSystem(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'New system' }).click();
  const dialog = page.getByRole('dialog', { name: 'New system' });
  const id = dialog.getByRole('textbox', { name: 'System id' });
  await expect.poll(() => id.inputValue(), wait).toBe('example_system_copy');
  await id.fill('mine');
  await dialog.getByRole('button', { name: 'Create' }).click();
  await dialog.waitFor({ state: 'detached', ...wait });
  await page.getByRole('tab', { name: 'General' }).waitFor(wait);
}
