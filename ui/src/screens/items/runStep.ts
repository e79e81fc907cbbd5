// Runs one step of an articles-screen edit through its command.
import type { Lang } from '../../client/articles';
import { itemsUpdate, pricesClear, pricesSet } from '../../client/pricing';
import type { Step } from './itemsLogic';

export function runStep(step: Step, lang: Lang): Promise<unknown> {
  switch (step.command) {
    case 'prices_set':
      return pricesSet(step.item, step.finish, step.amount, lang);
    case 'prices_clear':
      return pricesClear(step.item, step.finish);
    case 'items_update':
      return itemsUpdate(step.id, step.input);
  }
}
