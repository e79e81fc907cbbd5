// The customer and project records as the program answers them.

export type CustomerListItem = {
  id: number;
  name: string;
  phone: string | null;
  address: string | null;
  notes: string | null;
  updatedAt: string | null;
  updatedDisplay: string;
  projectCount: number;
  constructionCount: number;
};

export type ProjectSummary = { ready: number; incomplete: number; errors: number; needsRounding: number };

export type ProjectListItem = {
  id: number;
  name: string;
  customerId: number;
  customerName: string;
  reference: string | null;
  date: string | null;
  notes: string | null;
  updatedAt: string | null;
  updatedDisplay: string;
  constructionCount: number;
  devisCount: number;
  summary: ProjectSummary | null;
};

// A customer as created or updated.
export type CustomerRecord = {
  id: number;
  name: string;
  phone: string | null;
  address: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
};
