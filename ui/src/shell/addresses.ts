// The addresses of the main screens, in one place. Page addresses carry the slug
// percent-encoded; the active page is the decoded slug of the current "/entry/" address.
import { matchPath } from "react-router-dom";

export const ADDRESS = {
  home: "/",
  recycleBin: "/recycle-bin",
  newPage: "/new",
  settings: "/settings",
  ask: "/ask",
  graph: "/graph",
  diary: "/diary",
} as const;

export function entryAddress(slug: string): string {
  return "/entry/" + encodeURIComponent(slug);
}

export function editAddress(pageId: string): string {
  return "/edit/" + encodeURIComponent(pageId);
}

// The decoded slug of an "/entry/:slug" address, or null elsewhere.
export function activeSlugOf(pathname: string): string | null {
  const match = matchPath("/entry/:slug", pathname);
  const raw = match?.params.slug;
  if (raw === undefined) return null;
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

// What a search hit hands to the page view it opens, so the view can bring the hit into
// sight (router state of the "/entry/" address).
export interface SearchHitState {
  searchHit: { query: string; snippet?: string };
}
