// The documents a print window can render, by route kind. Each document's
// own part of the page adds its component here.
import type { ComponentType } from 'react';
import type { OrderDoc } from '../client/costing';
import type { PackView } from '../client/documents';
import type { DevisPrintData } from '../client/quotes';
import { OrderDocument } from '../documents/order/OrderDocument';
import { PackDocument } from '../documents/pack/PackDocument';
import { QuoteDocument } from '../documents/quote/QuoteDocument';

export type DocumentKind = 'pack' | 'devis' | 'order';
export type DocumentComponent = ComponentType<{ doc: Record<string, unknown> }>;

export const DOCUMENTS: Partial<Record<DocumentKind, DocumentComponent>> = {
  pack: ({ doc }) => <PackDocument pack={doc as unknown as PackView} />,
  devis: ({ doc }) => <QuoteDocument doc={doc as unknown as DevisPrintData} />,
  order: ({ doc }) => <OrderDocument doc={doc as unknown as OrderDoc} />,
};

const present = (v: unknown) => v !== undefined && v !== null && v !== false && v !== 0 && v !== '';
const isLanguage = (v: unknown) => v === 'fr' || v === 'ar' || v === 'en';
const member = (v: unknown, name: string): unknown =>
  typeof v === 'object' && v !== null ? (v as Record<string, unknown>)[name] : undefined;

// The reason a document global cannot be printed, or null when it can.
export function documentProblem(kind: DocumentKind, doc: unknown): string | null {
  switch (kind) {
    case 'pack':
      return present(doc) &&
        present(member(doc, 'header')) &&
        Array.isArray(member(doc, 'documents')) &&
        present(member(doc, 'cover'))
        ? null
        : 'pack missing or malformed';
    case 'devis':
      return present(doc) &&
        isLanguage(member(doc, 'language')) &&
        Array.isArray(member(doc, 'lines')) &&
        present(member(doc, 'totals')) &&
        present(member(doc, 'customer')) &&
        present(member(doc, 'project'))
        ? null
        : 'devis missing or malformed';
    case 'order':
      return present(doc) &&
        isLanguage(member(doc, 'language')) &&
        present(member(doc, 'order')) &&
        Array.isArray(member(member(doc, 'order'), 'suppliers'))
        ? null
        : 'order list missing or malformed';
  }
}
