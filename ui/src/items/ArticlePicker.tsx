// Chooses one article by its code or name: typing filters the workshop's
// articles (code and name joined by a blank, any case, at most 50 offers),
// Enter or a click chooses, an emptied text chooses none, and a text that
// matches nothing offers to create that code through the quick add. The
// list is read each time the picker opens, so that it never offers what an
// import, a publish or an edit elsewhere has changed since, and is let go
// when it closes.
import { useEffect, useId, useMemo, useRef, useState, type Ref } from 'react';
import { itemsList } from '../client/client';
import { issueMessage } from '../client/errors';
import { useFresh } from '../client/fresh';
import { useT } from '../i18n';
import { isDesktopShell } from '../client/internals';
import { openQuickAdd } from './itemsStore';

export type Article = { id: string; kind: string; code: string; name: string };

const MAX_OFFERS = 50;

export function matchArticles(list: Article[], kind: string | undefined, typed: string): Article[] {
  const needle = typed.trim().toLowerCase();
  const found: Article[] = [];
  for (const a of list) {
    if (found.length === MAX_OFFERS) break;
    if ((kind === undefined || a.kind === kind) && `${a.code} ${a.name}`.toLowerCase().includes(needle)) found.push(a);
  }
  return found;
}

export type ArticlePickerProps = {
  label: string;
  // Only articles of this kind; any kind when not given.
  kind?: string;
  value: { id: string; code: string; name: string } | null;
  // Resolves to the refusal text, or null when the choice was taken.
  onChange: (article: Article | null) => Promise<string | null>;
  inputRef?: Ref<HTMLInputElement>;
};

// The field shows the chosen article's code (its name when the caller knows
// no code).
const shown = (a: { code: string; name: string } | null) => (a ? a.code || a.name : '');

type Offer = { article: Article } | { create: string };

export function ArticlePicker({ label, kind, value, onChange, inputRef }: ArticlePickerProps) {
  const { t, lang } = useT();
  const id = useId();
  const [text, setText] = useState(shown(value));
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  // Null until the list asked on opening has come.
  const [list, setList] = useState<Article[] | null>(null);
  // Whether the highlight was moved with the arrows since the list opened.
  const moved = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const fresh = useFresh();
  const current = shown(value);
  useEffect(() => {
    setText(current);
    setError(null);
  }, [current]);

  const load = () => {
    if (!isDesktopShell()) return;
    fresh.renew('list');
    setList(null);
    fresh(itemsList(lang), 'list').then(
      (answer) => setList(answer.map((a) => ({ id: String(a.id), kind: a.kind, code: a.code, name: a.name }))),
      (e) => setError(issueMessage(e)),
    );
  };
  const close = () => {
    setOpen(false);
    moved.current = false;
  };

  const typed = text === current ? '' : text;
  const offers = useMemo<Offer[]>(() => {
    // Nothing is offered before the list is read: a code not yet seen there
    // is not one to create.
    if (list === null) return [];
    const found = matchArticles(list, kind, typed);
    if (found.length === 0 && typed.trim() !== '') return [{ create: typed.trim() }];
    return found.map((article) => ({ article }));
  }, [list, kind, typed]);

  const choose = async (article: Article | null) => {
    close();
    if ((article?.id ?? null) === (value?.id ?? null)) {
      setText(current);
      return;
    }
    setText(shown(article));
    setError(await fresh(onChange(article)));
  };

  const take = (offer: Offer) => {
    if ('article' in offer) {
      void choose(offer.article);
      return;
    }
    close();
    const wanted = kind;
    openQuickAdd({
      code: offer.create,
      kind: wanted,
      onCreated: (newId, code) => void choose({ id: String(newId), kind: wanted ?? '', code, name: '' }),
    });
  };

  const listId = `${id}-list`;
  const optionId = (i: number) => `${id}-o${i}`;
  const showList = open && offers.length > 0;
  return (
    <div className="field article-picker">
      <label htmlFor={id} className="field-label">
        {label}
      </label>
      <input
        id={id}
        ref={inputRef}
        className="input"
        role="combobox"
        dir="ltr"
        aria-expanded={showList}
        aria-controls={showList ? listId : undefined}
        aria-activedescendant={showList ? optionId(highlight) : undefined}
        aria-invalid={error ? true : undefined}
        autoComplete="off"
        spellCheck={false}
        value={text}
        onFocus={() => {
          load();
          setHighlight(0);
          setOpen(true);
        }}
        onChange={(e) => {
          const next = e.target.value;
          setText(next);
          setHighlight(0);
          moved.current = false;
          setOpen(true);
          if (next.trim() === '' && value) void choose(null);
        }}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
            e.preventDefault();
            moved.current = true;
            if (!open) {
              // Opening shows the first offer highlighted, not the second.
              setOpen(true);
              setHighlight(0);
              return;
            }
            const step = e.key === 'ArrowDown' ? 1 : -1;
            setHighlight((h) => Math.max(0, Math.min(offers.length - 1, h + step)));
          } else if (e.key === 'Enter') {
            const offer = open ? offers[highlight] : undefined;
            // The chosen article's own code, untouched, is kept unless an
            // arrow moved to another offer; an empty field picks what is
            // highlighted, as a typed one does.
            const keeps = value !== null && text === current && !moved.current;
            if (offer && !keeps) {
              e.preventDefault();
              take(offer);
            } else if (text.trim() === '') {
              e.preventDefault();
            }
          } else if (e.key === 'Escape' && open) {
            // The list closes; the dialog around the field stays.
            e.preventDefault();
            e.stopPropagation();
            close();
            setText(current);
          }
        }}
        onBlur={() => {
          close();
          // The list is read again on the next opening; none is kept meanwhile.
          fresh.renew('list');
          setList(null);
          if (text !== current) setText(current);
        }}
      />
      {showList && (
        <ul className="picker-options" role="listbox" id={listId} aria-label={label} onMouseDown={(e) => e.preventDefault()}>
          {offers.map((offer, i) => (
            <li
              key={'article' in offer ? offer.article.id : 'create'}
              id={optionId(i)}
              role="option"
              aria-selected={i === highlight}
              onClick={() => take(offer)}
            >
              {'article' in offer ? (
                <>
                  <bdi dir="ltr" className="picker-code">
                    {offer.article.code}
                  </bdi>{' '}
                  {offer.article.name}
                </>
              ) : (
                t('items.quick.createNamed', { code: offer.create })
              )}
            </li>
          ))}
        </ul>
      )}
      {error && <p className="field-error">{error}</p>}
    </div>
  );
}
