// What every screen shares about the articles: a counter raised after each
// quick add (every article list reloads when it moves), the one quick-add
// request the shell's dialog shows, and the article search one screen hands
// to the articles screen.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import type { ItemView } from '../client/articles';
import { itemsList } from '../client/client';
import { issueMessage } from '../client/errors';
import { useFresh } from '../client/fresh';
import { useT } from '../i18n';
import { isDesktopShell } from '../client/internals';

function slot<T>(initial: T) {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const l of listeners) l();
    },
    subscribe(l: () => void) {
      listeners.add(l);
      return () => void listeners.delete(l);
    },
  };
}

const version = slot(0);

export function itemsChanged(): void {
  version.set(version.get() + 1);
}

export function useItemsVersion(): number {
  return useSyncExternalStore(version.subscribe, version.get);
}

export type ItemsStore = { items: ItemView[]; error: string | null; loaded: boolean; reload: () => Promise<void> };

// The workshop's articles in the page's language, read again when the
// language changes and after every quick add; a failed read keeps the list
// it had.
export function useItems(): ItemsStore {
  const { lang } = useT();
  const itemsVersion = useItemsVersion();
  const fresh = useFresh();
  const [items, setItems] = useState<ItemView[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const langRef = useRef(lang);
  langRef.current = lang;

  const reload = useCallback(async () => {
    if (!isDesktopShell()) return;
    fresh.renew('items');
    try {
      const answer = await fresh(itemsList(langRef.current), 'items');
      setItems(Array.isArray(answer) ? answer : []);
      setError(null);
    } catch (e) {
      setError(issueMessage(e));
    }
    setLoaded(true);
  }, [fresh]);

  useEffect(() => {
    void reload();
  }, [lang, itemsVersion, reload]);

  return { items, error, loaded, reload };
}

// --- quick add ----------------------------------------------------------------

export type QuickAddRequest = {
  code?: string;
  kind?: string;
  onCreated?: (id: number, code: string) => void;
};

const quickAdd = slot<QuickAddRequest | null>(null);

export function openQuickAdd(request: QuickAddRequest = {}): void {
  quickAdd.set(request);
}

export function closeQuickAdd(): void {
  quickAdd.set(null);
}

export function useQuickAddRequest(): QuickAddRequest | null {
  return useSyncExternalStore(quickAdd.subscribe, quickAdd.get);
}

// --- the article search handed to the articles screen ---------------------

let pendingSearch: string | null = null;

export function requestItemSearch(text: string): void {
  pendingSearch = text;
  window.location.hash = '/catalogue';
}

export function peekItemSearch(): string | null {
  return pendingSearch;
}

export function takeItemSearch(): string | null {
  const text = pendingSearch;
  pendingSearch = null;
  return text;
}
