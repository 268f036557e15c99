// After a hand edit is saved, the model refreshes what it derives from the page (types,
// summary, tags) in the background; the saved body and title never wait for it, and its
// failure leaves them as saved.

export interface EditMetadataRefresh {
  id: string;
  // The slug the page had when the save read it.
  slug: string;
  title: string;
  // The tags as the person typed them.
  tags: string[];
  delta: unknown;
  // The page's types before the save.
  prevPageTypes: string[];
}

// The one place a saved hand edit asks for the background re-compile. The re-compile
// ("wiki_edit") is the model pipeline's command, which this build does not have yet:
// until it does, nothing is sent and the page keeps the types, summary and tags the save
// wrote.
export function refreshMetadataAfterEdit(request: EditMetadataRefresh): void {
  void request;
}
