import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState } from 'react';
import { useT } from '../../i18n';
import { matchCommands, type PaletteCommand } from './commands';
import './palette.css';

type Props = { open: boolean; onOpenChange: (open: boolean) => void; commands: PaletteCommand[] };

export function CommandPalette({ open, onOpenChange, commands }: Props) {
  const { t } = useT();
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const listId = useId();
  const listRef = useRef<HTMLUListElement>(null);
  const matches = useMemo(() => matchCommands(commands, query), [commands, query]);
  const at = Math.min(active, Math.max(0, matches.length - 1));

  // Every way of closing leaves a fresh palette for the next opening.
  useEffect(() => {
    if (!open) {
      setQuery('');
      setActive(0);
    }
  }, [open]);

  useEffect(() => {
    listRef.current?.querySelector(`[data-index="${at}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [at]);

  const run = (c: PaletteCommand | undefined) => {
    if (!c) return;
    onOpenChange(false);
    c.run();
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    const n = matches.length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (n > 0) setActive((at + (e.key === 'ArrowDown' ? 1 : n - 1)) % n);
    } else if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      run(matches[at]);
    }
  };

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog palette" data-palette aria-describedby={undefined}>
          <Dialog.Title className="dialog-title">{t('palette.title')}</Dialog.Title>
          <input
            className="palette-input"
            role="combobox"
            aria-expanded
            aria-controls={listId}
            aria-activedescendant={matches.length ? `${listId}-${at}` : undefined}
            aria-label={t('palette.placeholder')}
            placeholder={t('palette.placeholder')}
            autoComplete="off"
            spellCheck={false}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setActive(0);
            }}
            onKeyDown={onKeyDown}
          />
          <ul className="palette-list" role="listbox" id={listId} ref={listRef} aria-label={t('palette.title')}>
            {matches.length === 0 && <li className="palette-empty">{t('palette.empty')}</li>}
            {matches.map((c, i) => (
              <li
                key={c.id}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={i === at}
                data-index={i}
                data-command={c.id}
                className="palette-item"
                onPointerMove={() => i !== at && setActive(i)}
                onClick={() => run(c)}
              >
                <span className="palette-label" title={c.label}>
                  {c.label}
                </span>
                {c.shortcut && <kbd className="kbd">{c.shortcut}</kbd>}
              </li>
            ))}
          </ul>
          <Dialog.Close className="dialog-close" aria-label={t('ui.close')}>
            <X size={16} aria-hidden />
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
