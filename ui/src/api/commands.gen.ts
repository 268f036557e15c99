// Generated from the command declarations of the core by `tessaron-catalogue`.
// Do not edit: change the declaration and rebuild (a test fails when this file is stale).

export interface JobStatus {
  jobId: string;
  kind: string;
  state: "running" | "done" | "failed" | "cancelled";
  result?: unknown;
  error?: unknown;
}

export interface SignInResult {
  remembered: boolean;
  warning?: string;
}

export interface StorageLocation {
  activePath: string;
  defaultPath: string;
  hostPresent: boolean;
  resetDisabled: boolean;
  resetConfirmText: string;
  devNote?: string;
  message?: string;
}

export interface PdfTextResult {
  ok: boolean;
  text: string;
  pageCount: number;
  hasTextLayer: boolean;
  timedOut?: boolean;
  error?: string;
}

export interface PdfEmbedValue {
  path: string;
  pdfText?: string;
  pdfPages?: number;
  pdfBytes?: number;
  pdfScannable: boolean;
  pdfTruncated: boolean;
  name?: string;
}

export interface VideoEmbedValue {
  path: string;
  videoBytes?: number;
  videoDurationSec?: number;
  name?: string;
}

export interface PdfAttachment {
  path: string;
  embed: PdfEmbedValue;
  extractOk: boolean;
  extractError: string | null;
}

export interface LibraryExportResult {
  dir: string;
  pageCount: number;
  mediaCount: number;
  failed: string[];
}

export interface PaletteItem {
  kind: "action" | "page";
  id: string;
  score: number;
  slug?: string;
  title?: string;
  snippet?: string;
  snippetRanges?: number[][];
}

export interface Settings {
  libraryPath: string | null;
  llm: {
    mode: string;
    provider: string | null;
    model: string | null;
    apiKey: string | null;
  };
  backup: {
    enabled: boolean;
    lastBackupAt: string | null;
    salt: string | null;
    wrappedMKBase64: string | null;
    wrappedMKNonceBase64: string | null;
    wrappedMKPwdBase64: string | null;
    wrappedMKPwdNonceBase64: string | null;
    dismissedInSession: boolean;
    permanentlyDismissed: boolean;
    firstPromptedAt: string | null;
  };
  sidebarExpandedGroupIds: string[] | null;
  telemetryEnabled: boolean;
  imageRefsMigratedAt: string | null;
  wikilinkHintDismissedAt: string | null;
  wikilinkFirstLinkAt: string | null;
  theme: "light" | "dark" | "system";
}

export interface UserView {
  id: string;
  email: string;
  nickname: string | null;
  is_admin: boolean;
  created_at: string;
  displayName: string;
  shortId: string;
}

export interface Delta {
  ops: unknown[];
  [field: string]: unknown;
}

export interface RelatedTopic {
  slug: string;
  title: string;
  relationship?: string;
  [field: string]: unknown;
}

export interface PageRelation {
  id?: string;
  targetId?: string;
  targetSlug?: string;
  targetTitle?: string;
  relationType?: string;
  confidence?: number;
  reason?: string;
  status?: string;
  createdAt?: string;
  source?: string;
  [field: string]: unknown;
}

export interface UnresolvedRelation {
  id?: string;
  slug?: string;
  relationType?: string;
  confidence?: number;
  reason?: string;
  createdAt?: string;
  [field: string]: unknown;
}

export interface MergeRecord {
  id?: unknown;
  sourceId?: unknown;
  sourceSlug?: unknown;
  sourceTitle?: unknown;
  targetId?: unknown;
  targetSlug?: unknown;
  targetTitle?: unknown;
  mergedAt?: unknown;
  reason?: unknown;
  [field: string]: unknown;
}

export interface Annotation {
  id: string;
  kind: string;
  text: string;
  sourcePageId?: string | null;
  sourcePageSlug?: string | null;
  sourcePageTitle?: string | null;
  createdAt: string;
  [field: string]: unknown;
}

export interface PageRecord {
  schemaVersion: unknown;
  id: unknown;
  slug: unknown;
  title: unknown;
  pageTypes: unknown[];
  content: {
    delta?: unknown;
    text?: unknown;
    [field: string]: unknown;
  };
  summary?: unknown;
  tags: unknown[];
  related: unknown[];
  mergedFrom: unknown[];
  mergedInto: unknown[];
  outgoingRelations: unknown[];
  unresolvedRelations: unknown[];
  groupId: unknown;
  sourceUrl?: unknown;
  annotations?: unknown;
  lastRelationRecallAt?: unknown;
  createdAt: unknown;
  updatedAt: unknown;
  version: unknown;
  deletedAt?: unknown;
  [field: string]: unknown;
}

export interface PageSummary {
  id: string;
  slug: string;
  title: string;
  pageTypes: unknown[];
  tags: unknown[];
  preview: string;
  summary: unknown;
  groupId: unknown;
  sourceUrl: unknown;
  createdAt: unknown;
  updatedAt: unknown;
  version: unknown;
}

export interface GraphPage {
  id: string;
  slug: unknown;
  title: unknown;
  pageTypes: unknown[];
  tags: unknown[];
  groupId: unknown;
  deletedAt: null;
  outgoingRelations: unknown[];
}

export interface LibraryManifest {
  schemaVersion: number;
  libraryId: string;
  userId: string;
  createdAt: string;
  updatedAt: string;
  pageCount: number;
  trashCount: number;
  groupCount?: number;
  relationCount?: number;
  trashOldestAt?: string;
  [field: string]: unknown;
}

export interface GroupRecord {
  id: string;
  name: unknown;
  parentId?: unknown;
  order?: unknown;
  createdAt?: unknown;
  updatedAt?: unknown;
  [field: string]: unknown;
}

export interface GroupNode {
  group: GroupRecord;
  depth: number;
  children: GroupNode[];
  pages?: unknown[];
  directCount?: number;
  totalCount?: number;
  [field: string]: unknown;
}

export interface PageOutline {
  id: string;
  slug: string;
  title: string;
  groupId: string | null;
  updatedAt: string;
}

export interface PageTreeNode {
  group: GroupRecord;
  depth: number;
  canNest: boolean;
  directCount: number;
  totalCount: number;
  pages: PageOutline[];
  children: PageTreeNode[];
}

export interface PageTree {
  groups: GroupRecord[];
  forest: PageTreeNode[];
  ungrouped: PageOutline[];
  pageCount: number;
  groupsError?: string;
}

export interface Tombstone {
  id: string;
  kind: "page" | "group";
  deletedAt: string;
  [field: string]: unknown;
}

export interface TrashItem {
  id: unknown;
  slug: unknown;
  title: unknown;
  deletedAt?: unknown;
  updatedAt?: unknown;
  [field: string]: unknown;
}

export interface RelatedForPage {
  outgoing: {
    relationId: unknown;
    targetId: string;
    targetSlug: unknown;
    targetTitle: unknown;
    relationType: unknown;
    confidence: unknown;
    reason: unknown;
    status: unknown;
    source: unknown;
  }[];
  incoming: {
    relationId: unknown;
    sourceId: string;
    sourceSlug: unknown;
    sourceTitle: unknown;
    relationType: unknown;
    confidence: unknown;
    reason: unknown;
    status: unknown;
    source: unknown;
  }[];
  mergedFrom: unknown[];
  mergedInto: unknown[];
  unresolved: unknown[];
}

export interface LintReport {
  generatedAt: string;
  totalPages: number;
  totalRelations: number;
  totalUnresolved: number;
  totalPending: number;
  issues: {
    orphans: unknown[];
    dangling: unknown[];
    stale: unknown[];
    duplicates: unknown[];
  };
  healthScore: number;
}

export interface SearchResult {
  pageId: string;
  slug: string;
  title: string;
  fields: ("title" | "tag" | "body")[];
  snippet?: string;
  snippetRanges?: number[][];
}

export interface PageHit {
  pageId: string;
  slug: string;
  title: string;
}

export interface LibrarySearch {
  query: string;
  groups: {
    id: string;
    name: string;
  }[];
  titleHits: PageHit[];
  titleCount: number;
  tagHits: PageHit[];
  tagCount: number;
  bodyHits: SearchResult[];
  usage: {
    queryLen: number;
    titleHits: number;
    tagHits: number;
    bodyHits: number;
  };
}

export interface ModelSettingsCard {
  mode: string;
  provider: string | null;
  model: string | null;
  keyPresent: boolean;
  maskedKey: string | null;
}

export interface ProviderCatalog {
  providers: {
    slug: string;
    name: string;
    models: {
      slug: string;
      name: string;
    }[];
  }[];
}

export interface ConnectionTestResult {
  ok: boolean;
  message: string;
}

export interface MergeQuestion {
  targetPageId: string;
  targetTitle: string;
  reason: string;
}

export interface IngestState {
  stage: string | null;
  steps: string[];
  question: MergeQuestion | null;
}

export interface IngestDecision {
  action: "merge" | "append" | "create";
  targetPageId?: string | null;
  reason: string;
}

export interface IngestResult {
  outcome: "created" | "merged" | "aborted";
  page: PageRecord | null;
  openSlug: string;
  decision: IngestDecision;
  relations: unknown[];
}

export interface RecompileResult {
  ok: boolean;
  message: string;
  page?: PageRecord;
}

export interface Commands {
  /** The service's address and its terms and privacy pages */
  "account.serviceLinks": {
    args: Record<string, never>;
    result: {
      baseUrl: string;
      termsUrl: string;
      privacyUrl: string;
    };
  };
  /** Signs in with e-mail and password and keeps the session */
  "account.signIn": {
    args: {
      email: string;
      password: string;
    };
    result: SignInResult;
  };
  /** Signs out of this machine, optionally deleting the account's local copy */
  "account.signOut": {
    args: {
      wipeLocalData: boolean;
    };
    result: null;
  };
  /** What the sign-out dialog warns about: a cloud copy, changes not yet synced */
  "account.signOutInfo": {
    args: Record<string, never>;
    result: {
      hasCloudCopy: boolean;
      pendingCount: number;
    };
  };
  /** Registers an account and keeps its session */
  "account.signUp": {
    args: {
      email: string;
      nickname?: string;
      password: string;
      confirmPassword: string;
      consent: boolean;
    };
    result: SignInResult;
  };
  /** Every usage event the application may send */
  "account.telemetryCatalog": {
    args: Record<string, never>;
    result: {
      name: string;
      label: string;
      props: string;
    }[];
  };
  /** Sends one anonymous usage event (unless turned off); never fails */
  "account.track": {
    args: {
      event: string;
      props?: Record<string, unknown>;
    };
    result: null;
  };
  /** The application's version */
  "api.version": {
    args: Record<string, never>;
    result: string;
  };
  /** The page links of a page body */
  "content.collectDeltaWikilinks": {
    args: {
      delta?: unknown;
    };
    result: {
      target: string;
      text: string;
    }[];
  };
  /** The page body as HTML for the model (media as text labels) */
  "content.deltaToLlmHtml": {
    args: {
      delta?: unknown;
    };
    result: string;
  };
  /** A page body as Markdown */
  "content.deltaToMarkdown": {
    args: {
      delta?: unknown;
    };
    result: string;
  };
  /** The plain text of a page body with paragraph breaks */
  "content.deltaToParagraphText": {
    args: {
      delta?: unknown;
    };
    result: string;
  };
  /** The plain text of a page body */
  "content.deltaToText": {
    args: {
      delta?: unknown;
    };
    result: string;
  };
  /** Which manual link relations to add and remove */
  "content.diffManualWikilinks": {
    args: {
      links?: unknown[];
      outgoingRelations?: unknown;
    };
    result: {
      add: string[];
      remove: string[];
    };
  };
  /** Where a link in the editor points */
  "content.editorLinkTarget": {
    args: {
      url: string;
    };
    result: string;
  };
  /** Text escaped for an HTML attribute */
  "content.escapeAttr": {
    args: {
      text: string;
    };
    result: string;
  };
  /** Text escaped for HTML content */
  "content.escapeHtml": {
    args: {
      text: string;
    };
    result: string;
  };
  /** The first lines of a page body as key points */
  "content.extractKeyPoints": {
    args: {
      delta?: unknown;
      count?: number;
      length?: number;
    };
    result: string[];
  };
  /** The plain text of HTML */
  "content.extractText": {
    args: {
      html: string;
    };
    result: string;
  };
  /** The [[anchors]] of a text, each once */
  "content.extractWikilinkAnchors": {
    args: {
      text: string;
    };
    result: string[];
  };
  /** A byte count for display */
  "content.formatByteSize": {
    args: {
      bytes: number;
    };
    result: string;
  };
  /** A duration in seconds for display, or null */
  "content.formatDuration": {
    args: {
      seconds?: number;
    };
    result: string | null;
  };
  /** A PDF size for display */
  "content.formatPdfSize": {
    args: {
      bytes?: number;
    };
    result: string;
  };
  /** Whether [[anchor]] matches are strong enough to skip the model */
  "content.hasStrongWikilinkHits": {
    args: {
      matches?: unknown[];
    };
    result: boolean;
  };
  /** The element id of a heading text */
  "content.headingId": {
    args: {
      text: string;
    };
    result: string;
  };
  /** Pasted or imported HTML as a page body (unsafe parts dropped) */
  "content.htmlToDelta": {
    args: {
      html: string;
    };
    result: Delta;
  };
  /** The link address of a heading link */
  "content.makeAnchorUrl": {
    args: {
      text: string;
    };
    result: string;
  };
  /** The link address of a [[page link]] */
  "content.makeWikilinkUrl": {
    args: {
      target: string;
    };
    result: string;
  };
  /** Pages that [[anchors]] most likely name */
  "content.matchAnchorsToPages": {
    args: {
      anchors?: string[];
      pages?: unknown[];
      excludeId?: string;
    };
    result: {
      anchor: string;
      id: string;
      slug: string;
      title: string;
      score: number;
    }[];
  };
  /** Model relations merged with [[anchor]] relations */
  "content.mergeWikilinkRelations": {
    args: {
      modelRelations?: unknown;
      matches?: unknown[];
      pages?: unknown[];
    };
    result: unknown[];
  };
  /** A page as a Markdown file with front matter */
  "content.pageToMarkdownFile": {
    args: {
      page: unknown;
    };
    result: string;
  };
  /** The heading a heading-link address names, or null */
  "content.parseAnchorUrl": {
    args: {
      url: string;
    };
    result: string | null;
  };
  /** The page a [[page link]] address names, or null */
  "content.parseWikilinkUrl": {
    args: {
      url: string;
    };
    result: string | null;
  };
  /** The display name of a PDF attachment */
  "content.pdfDisplayName": {
    args: {
      path: string;
    };
    result: string;
  };
  /** The editor label of an embedded PDF */
  "content.pdfEditorLabel": {
    args: {
      value?: unknown;
    };
    result: string;
  };
  /** The reader card of an embedded PDF */
  "content.pdfEmbedCardHtml": {
    args: {
      value?: unknown;
    };
    result: string;
  };
  /** Where each page of an export goes */
  "content.planMarkdownExportPaths": {
    args: {
      pages?: unknown[];
      groups?: unknown[];
    };
    result: {
      page: unknown;
      path: string;
    }[];
  };
  /** Pages ranked for the [[ page picker */
  "content.rankPagesForLink": {
    args: {
      query?: string;
      pages?: unknown[];
      excludeId?: string;
      limit?: number;
    };
    result: unknown[];
  };
  /** The page body as safe HTML for the reader */
  "content.renderDelta": {
    args: {
      delta?: unknown;
    };
    result: string;
  };
  /** The address an image reference of a page loads from */
  "content.resolveImageUrl": {
    args: {
      value: string;
    };
    result: string;
  };
  /** A text made safe as a file name */
  "content.safeFileName": {
    args: {
      name: string;
    };
    result: string;
  };
  /** A link target made safe, or null when it cannot be */
  "content.sanitizeUrl": {
    args: {
      url: string;
    };
    result: string | null;
  };
  /** The display name of a video attachment */
  "content.videoDisplayName": {
    args: {
      path: string;
    };
    result: string;
  };
  /** The editor label of an embedded video */
  "content.videoEditorLabel": {
    args: {
      value?: unknown;
    };
    result: string;
  };
  /** The reader card of an embedded video */
  "content.videoEmbedCardHtml": {
    args: {
      value?: unknown;
    };
    result: string;
  };
  /** Relation proposals for matched [[anchors]] */
  "content.wikilinkRelations": {
    args: {
      matches?: unknown[];
    };
    result: unknown[];
  };
  /** Creates a folder with its missing parents */
  "fs.ensureDir": {
    args: {
      path: string;
    };
    result: null;
  };
  /** Whether a path exists */
  "fs.fsExists": {
    args: {
      path: string;
    };
    result: boolean;
  };
  /** Names directly inside a folder */
  "fs.fsListFiles": {
    args: {
      path: string;
    };
    result: string[];
  };
  /** Moves a file or folder */
  "fs.fsMove": {
    args: {
      from: string;
      to: string;
    };
    result: null;
  };
  /** A text file's content, or null when it does not exist */
  "fs.fsReadText": {
    args: {
      path: string;
    };
    result: string | null;
  };
  /** Removes a file (nothing when it does not exist) */
  "fs.fsRemove": {
    args: {
      path: string;
    };
    result: null;
  };
  /** Removes a folder with everything in it */
  "fs.fsRemoveTree": {
    args: {
      path: string;
    };
    result: null;
  };
  /** Size and kind of a path, or null when it does not exist */
  "fs.fsStat": {
    args: {
      path: string;
    };
    result: {
      size: number;
      isFile: boolean;
    } | null;
  };
  /** Replaces a text file durably */
  "fs.fsWriteText": {
    args: {
      path: string;
      text: string;
    };
    result: null;
  };
  /** The library folder of an account */
  "fs.getAccountLibraryPath": {
    args: {
      userId: string;
    };
    result: string;
  };
  /** The library folder in use */
  "fs.getActiveLibraryPath": {
    args: Record<string, never>;
    result: string;
  };
  /** The remembered library folder */
  "fs.getCachedLibraryPath": {
    args: Record<string, never>;
    result: string;
  };
  /** The default library folder (or a sentinel without an account) */
  "fs.getDefaultLibraryPath": {
    args: Record<string, never>;
    result: string;
  };
  /** The library folder of earlier versions */
  "fs.getLegacyLibraryPath": {
    args: Record<string, never>;
    result: string;
  };
  /** The storage-location card: paths and texts */
  "fs.getStorageLocation": {
    args: Record<string, never>;
    result: StorageLocation;
  };
  /** Resolves and remembers the library folder in use */
  "fs.initCachedLibraryPath": {
    args: Record<string, never>;
    result: string;
  };
  /** Moves the library in use into a picked folder */
  "fs.migrateLibraryTo": {
    args: {
      pickedParent: string;
      oldPath?: string;
    };
    result: {
      fileCount: number;
      totalBytes: number;
      newPath: string;
    };
  };
  /** The question asked before moving the library */
  "fs.migrationConfirmText": {
    args: {
      pickedParent: string;
    };
    result: string;
  };
  /** The notice after the library was moved */
  "fs.migrationDoneText": {
    args: {
      fileCount: number;
      newPath: string;
    };
    result: string;
  };
  /** A picked folder as the library folder inside it */
  "fs.normalizeToLibraryPath": {
    args: {
      path: string;
    };
    result: string;
  };
  /** The folder part of a path */
  "fs.parentDir": {
    args: {
      path: string;
    };
    result: string;
  };
  /** Asks the user for a folder to hold the library; null when cancelled */
  "fs.pickCustomLibraryPath": {
    args: Record<string, never>;
    result: string | null;
  };
  /** Goes back to the default library folder */
  "fs.resetLibraryPathToDefault": {
    args: Record<string, never>;
    result: StorageLocation;
  };
  /** The default library folder of the signed-in account */
  "fs.resolveDefaultLibraryPath": {
    args: Record<string, never>;
    result: string;
  };
  /** The per-user application data folder */
  "host.appDataDir": {
    args: Record<string, never>;
    result: string;
  };
  /** The folder part of a path */
  "host.dirname": {
    args: {
      path: string;
    };
    result: string;
  };
  /** Whether a path exists */
  "host.exists": {
    args: {
      path: string;
    };
    result: boolean;
  };
  /** Path segments joined with the system's separator */
  "host.join": {
    args: {
      paths: string[];
    };
    result: string;
  };
  /** A native message box; the label of the pressed button */
  "host.message": {
    args: {
      message: string;
      title?: string;
      kind?: "info" | "warning" | "error";
      buttons?: "Ok" | "OkCancel" | "YesNo" | string[];
    };
    result: string;
  };
  /** Creates a folder (with missing parents) */
  "host.mkdir": {
    args: {
      path: string;
      recursive?: boolean;
    };
    result: null;
  };
  /** Opens a file of the application's folders with its default program */
  "host.openPath": {
    args: {
      path: string;
    };
    result: null;
  };
  /** Opens a web or mail address with the system */
  "host.openUrl": {
    args: {
      url: string;
    };
    result: null;
  };
  /** Opens or focuses the window of a legal page */
  "host.open_legal_window": {
    args: {
      label: string;
      url: string;
      title: string;
    };
    result: null;
  };
  /** Asks the user for files or folders; null when cancelled */
  "host.pick": {
    args: {
      title?: string;
      directory?: boolean;
      multiple?: boolean;
      recursive?: boolean;
      filters?: {
        name: string;
        extensions: string[];
      }[];
    };
    result: string | string[] | null;
  };
  /** The entries directly inside a folder */
  "host.readDir": {
    args: {
      path: string;
    };
    result: {
      name: string;
      isDirectory: boolean;
    }[];
  };
  /** A whole file as Base64 */
  "host.readFile": {
    args: {
      path: string;
    };
    result: string;
  };
  /** A whole file as UTF-8 text */
  "host.readTextFile": {
    args: {
      path: string;
    };
    result: string;
  };
  /** Removes a file, or a folder (with its contents when recursive) */
  "host.remove": {
    args: {
      path: string;
      recursive?: boolean;
    };
    result: null;
  };
  /** Moves a file or folder */
  "host.rename": {
    args: {
      from: string;
      to: string;
    };
    result: null;
  };
  /** Quits and starts the application again */
  "host.restart": {
    args: Record<string, never>;
    result: null;
  };
  /** Asks the user where to save; null when cancelled */
  "host.save": {
    args: {
      title?: string;
      defaultPath?: string;
      filters?: {
        name: string;
        extensions: string[];
      }[];
    };
    result: string | null;
  };
  /** Size and kind of a path */
  "host.stat": {
    args: {
      path: string;
    };
    result: {
      size: number;
      isFile: boolean;
      isDirectory: boolean;
    };
  };
  /** The application's version */
  "host.version": {
    args: Record<string, never>;
    result: string;
  };
  /** Replaces a file with bytes given as Base64 */
  "host.writeFile": {
    args: {
      path: string;
      base64: string;
    };
    result: null;
  };
  /** Replaces a file with UTF-8 text */
  "host.writeTextFile": {
    args: {
      path: string;
      text: string;
    };
    result: null;
  };
  /** Asks a running job to stop; false when no such job runs */
  "jobs.cancel": {
    args: {
      jobId: string;
    };
    result: boolean;
  };
  /** The state of a job, or null when unknown */
  "jobs.status": {
    args: {
      jobId: string;
    };
    result: JobStatus | null;
  };
  /** Removes a secret of the allow-list from the credential store */
  "keys.delete_secret": {
    args: {
      key: string;
    };
    result: null;
  };
  /** Whether this machine holds the account's own model key */
  "keys.hasByokKeyMarker": {
    args: Record<string, never>;
    result: boolean;
  };
  /** Whether this machine holds the account's backup master key */
  "keys.hasWrappedKeyMarker": {
    args: Record<string, never>;
    result: boolean;
  };
  /** A secret of the allow-list from the credential store */
  "keys.load_secret": {
    args: {
      key: string;
    };
    result: {
      value_b64: string | null;
    };
  };
  /** Stores a secret of the allow-list in the credential store */
  "keys.store_secret": {
    args: {
      args: {
        key: string;
        value_b64: string;
      };
    };
    result: null;
  };
  /** Answers an ingest's merge question; false when it is not waiting for one */
  "llm.answerIngestQuestion": {
    args: {
      jobId: string;
      answer: "abort" | "create" | "merge";
    };
    result: boolean;
  };
  /** Deletes the stored model key and forgets it for this run */
  "llm.clearApiKey": {
    args: Record<string, never>;
    result: ModelSettingsCard;
  };
  /** Completes or undoes ingest merges a crash interrupted */
  "llm.finishInterruptedMerges": {
    args: Record<string, never>;
    result: {
      finished: string[];
      removed: string[];
    };
  };
  /** The providers and models of the bring-your-own-key mode (cached 5 minutes) */
  "llm.getCatalog": {
    args: Record<string, never>;
    result: ProviderCatalog;
  };
  /** Where a running ingest is, or null once it has ended */
  "llm.ingestState": {
    args: {
      jobId: string;
    };
    result: IngestState | null;
  };
  /** The saved model choice; the key only as present or masked */
  "llm.loadModelSettings": {
    args: Record<string, never>;
    result: ModelSettingsCard;
  };
  /** What the settings card shows on opening: the saved choice, the catalogue (or why it failed) and the first selection */
  "llm.openModelSettings": {
    args: Record<string, never>;
    result: {
      card: ModelSettingsCard;
      catalog: ProviderCatalog | null;
      catalogError: string | null;
      choice: {
        provider: string | null;
        model: string | null;
      } | null;
    };
  };
  /** Tells the model about a page moved to the recycle bin */
  "llm.recompileAfterDelete": {
    args: {
      pageId: string;
    };
    result: RecompileResult;
  };
  /** Refreshes a just-edited page's types, tags and summary from the model */
  "llm.recompileAfterEdit": {
    args: {
      pageId: string;
      previousSlug: string;
      previousPageTypes: string[];
      typedTags: string[];
    };
    result: RecompileResult;
  };
  /** Refreshes a restored page's metadata from the model */
  "llm.recompileAfterRestore": {
    args: {
      pageId: string;
    };
    result: RecompileResult;
  };
  /** Saves mode, provider and model; a typed key goes to the credential store */
  "llm.saveModelSettings": {
    args: {
      mode: "platform" | "byok";
      provider?: string | null;
      model?: string | null;
      apiKey?: string | null;
    };
    result: ModelSettingsCard;
  };
  /** Compiles material into a new page as an "ingest" job; the job may stop at a merge question */
  "llm.startIngest": {
    args: {
      title: string;
      delta?: Delta;
      html?: string;
    };
    result: {
      jobId: string;
    };
  };
  /** Tests a provider and key through the service */
  "llm.testLlmConnection": {
    args: {
      apiKey?: string;
      provider?: string;
    };
    result: ConnectionTestResult;
  };
  /** Tests the shown choice and saves it when the test passes */
  "llm.testModelSettings": {
    args: {
      mode: "platform" | "byok";
      provider?: string | null;
      model?: string | null;
      apiKey?: string | null;
    };
    result: {
      ok: boolean;
      message: string;
      card: ModelSettingsCard;
    };
  };
  /** Exports the library as Markdown files into a folder the user chooses (native folder dialog), as a job of kind export whose result is a LibraryExportResult; null when cancelled or without dialogs */
  "media.exportLibraryMarkdown": {
    args: Record<string, never>;
    result: {
      jobId: string;
      dir: string;
    } | null;
  };
  /** Exports the library as Markdown files into a given folder (scripting) */
  "media.exportLibraryMarkdownTo": {
    args: {
      dir: string;
    };
    result: LibraryExportResult;
  };
  /** Exports one page as a Markdown file where the user chooses (native save dialog); the path, or null when cancelled or without dialogs */
  "media.exportPageMarkdown": {
    args: {
      pageId: string;
    };
    result: string | null;
  };
  /** The text of a PDF file, read in a helper process within the time budget */
  "media.extractPdfText": {
    args: {
      path: string;
      budgetMs?: number;
    };
    result: PdfTextResult;
  };
  /** Bytes taken by the media folder (cached for two minutes unless forced) */
  "media.getMediaUsage": {
    args: {
      force?: boolean;
    };
    result: number;
  };
  /** Checks an image chosen or pasted in the editor (type, size, content) and stores it; its reference */
  "media.insertImage": {
    args: {
      base64: string;
      mediaType: string;
      fileName?: string;
    };
    result: {
      path: string;
    };
  };
  /** File names in the media folder that no page or trashed page refers to */
  "media.listOrphanMedia": {
    args: Record<string, never>;
    result: string[];
  };
  /** Whether files are chosen with native dialogs (else the page's own file chooser) */
  "media.nativePickers": {
    args: Record<string, never>;
    result: boolean;
  };
  /** The native dialog 选择 PDF 文件; the chosen path, or null when cancelled or without dialogs */
  "media.pickPdf": {
    args: Record<string, never>;
    result: string | null;
  };
  /** The native dialog 选择视频文件; the chosen path, or null when cancelled or without dialogs */
  "media.pickVideo": {
    args: Record<string, never>;
    result: string | null;
  };
  /** Removes the unreferenced media files; how many were removed */
  "media.purgeOrphanMedia": {
    args: Record<string, never>;
    result: number;
  };
  /** Stores a PDF and extracts its text, as a job of kind pdf-attach (stages saving, extracting, done) whose result is a PdfAttachment */
  "media.savePdfAttachment": {
    args: {
      path?: string;
      base64?: string;
      name?: string;
    };
    result: {
      jobId: string;
    };
  };
  /** Checks and stores a video file (a path, or the bytes with their extension); its reference and embed value */
  "media.saveVideoAttachment": {
    args: {
      path?: string;
      base64?: string;
      extension?: string;
      durationSec?: number;
      name?: string;
    };
    result: {
      path: string;
      embed: VideoEmbedValue;
    };
  };
  /** Brings the search index up to date with the given summaries or the library */
  "search.refreshSearchIndex": {
    args: {
      pages?: unknown[];
    };
    result: null;
  };
  /** Pages whose title, tags or body hold every term of the query */
  "search.search": {
    args: {
      query: string;
      limit?: number;
    };
    result: SearchResult[];
  };
  /** The sidebar's search sections for a typed text: groups, titles, tags and body hits with snippets */
  "search.searchLibrary": {
    args: {
      query: string;
      limit?: number;
    };
    result: LibrarySearch;
  };
  /** The version and the support address */
  "shell.appInfo": {
    args: Record<string, never>;
    result: {
      version: string;
      supportEmail: string;
    };
  };
  /** Start-up, second half: prepares the library and decides between restore and ready */
  "shell.continueStartUp": {
    args: {
      runId: number;
    };
    result: {
      state: "restore" | "ready" | "abandoned";
    };
  };
  /** Which screen the application is on, and who is signed in */
  "shell.getBootState": {
    args: Record<string, never>;
    result: {
      state: "auth" | "storage" | "login" | "restore" | "ready";
      user: UserView | null;
    };
  };
  /** The signed-in user, or null */
  "shell.getUser": {
    args: Record<string, never>;
    result: UserView | null;
  };
  /** The signed-in account's settings (the model key masked) */
  "shell.loadSettings": {
    args: Record<string, never>;
    result: Settings;
  };
  /** The command palette's list for a query: matching actions (commands mode) then page hits of the search index */
  "shell.paletteItems": {
    args: {
      query: string;
      mode: "pages" | "commands";
      actions?: {
        id: string;
        title: string;
        keywords?: string[];
      }[];
    };
    result: PaletteItem[];
  };
  /** How well a query fits a text in the command palette (0, 1, 40, 60, 80 or 100) */
  "shell.paletteMatchScore": {
    args: {
      query: string;
      text: string;
    };
    result: number;
  };
  /** Fetches the signed-in user's profile from the service again */
  "shell.refreshUser": {
    args: Record<string, never>;
    result: UserView | null;
  };
  /** The theme shown for a mode and the system's preference */
  "shell.resolveTheme": {
    args: {
      mode: string;
      systemPrefersDark: boolean;
    };
    result: "light" | "dark";
  };
  /** Start-up, first half: sign-in and library claim; then call shell.continueStartUp when the state is "storage" */
  "shell.startUp": {
    args: Record<string, never>;
    result: {
      runId: number;
      state: "login" | "storage" | "ready" | "abandoned";
      user: UserView | null;
      notice?: string;
    };
  };
  /** Changes how the model is reached; apiKey null forgets the key for this run */
  "shell.updateLlm": {
    args: {
      mode?: "platform" | "byok";
      provider?: string | null;
      model?: string | null;
    };
    result: Settings;
  };
  /** Remembers which groups are open in the sidebar */
  "shell.updateSidebarExpanded": {
    args: {
      groupIds: string[];
    };
    result: Settings;
  };
  /** Turns the anonymous usage counts on or off */
  "shell.updateTelemetryEnabled": {
    args: {
      enabled: boolean;
    };
    result: Settings;
  };
  /** Sets the colour theme (also before any sign-in) */
  "shell.updateTheme": {
    args: {
      mode: "light" | "dark" | "system";
    };
    result: Settings;
  };
  /** Remembers when the first page link was made */
  "shell.updateWikilinkFirstLink": {
    args: Record<string, never>;
    result: Settings;
  };
  /** Remembers that the editor's link hint was closed */
  "shell.updateWikilinkHintDismissed": {
    args: Record<string, never>;
    result: Settings;
  };
  /** Adds an annotation to a page (once per text and source) */
  "store.addAnnotation": {
    args: {
      pageId: string;
      kind: "outdated" | "conflict" | "note";
      text: string;
      sourcePageId?: string;
      sourcePageSlug?: string;
      sourcePageTitle?: string;
    };
    result: PageRecord;
  };
  /** Adds deletion records; returns how many were new */
  "store.addTombstones": {
    args: {
      tombstones: Tombstone[];
      libraryPath?: string;
    };
    result: number;
  };
  /** Moves a record to the recycle bin without counters or events */
  "store.archivePageToTrash": {
    args: {
      page?: unknown;
      pageId?: string;
    };
    result: unknown;
  };
  /** The group tree with each node's pages and counts */
  "store.attachPagesToForest": {
    args: {
      forest: unknown[];
      pages: unknown[];
    };
    result: GroupNode[];
  };
  /** The group tree of the library, or of the given groups */
  "store.buildForest": {
    args: {
      groups?: unknown[];
      libraryPath?: string;
    };
    result: GroupNode[];
  };
  /** Applies counter deltas to the manifest (never below 0) */
  "store.bumpManifest": {
    args: {
      libraryPath?: string;
      pageDelta?: number;
      trashDelta?: number;
      groupCountDelta?: number;
      relationCountDelta?: number;
      trashOldestAt?: string;
    };
    result: LibraryManifest;
  };
  /** Whether a group may move under another (null: to the top); the refusal's message when not */
  "store.checkGroupMove": {
    args: {
      id: string;
      parentId: string | null;
      libraryPath?: string;
    };
    result: {
      allowed: boolean;
      message: string | null;
    };
  };
  /** The trimmed group name, or the message that refuses it (blank, too long) */
  "store.checkGroupName": {
    args: {
      name: string;
    };
    result: {
      name: string;
      error: string | null;
    };
  };
  /** Erases pages deleted more than `days` (30) days ago; returns how many */
  "store.cleanupExpiredTrash": {
    args: {
      days?: number;
    };
    result: number;
  };
  /** Ids of every group below one */
  "store.collectDescendantGroupIds": {
    args: {
      groups: unknown[];
      id: string;
    };
    result: string[];
  };
  /** Confirms a pending relation */
  "store.confirmRelation": {
    args: {
      relationId: string;
    };
    result: null;
  };
  /** Creates a group */
  "store.createGroup": {
    args: {
      name: string;
      parentId?: string;
      libraryPath?: string;
    };
    result: GroupRecord;
  };
  /** Creates a live page from material and a compile reply */
  "store.createPage": {
    args: {
      id: string;
      title?: string;
      html?: string;
      delta?: Delta;
      llmResponse?: unknown;
      groupId?: string;
    };
    result: PageRecord;
  };
  /** Deletes a group, moving or deleting its pages and sub-groups */
  "store.deleteGroup": {
    args: {
      id: string;
      deletePages?: boolean;
      recursive?: boolean;
      libraryPath?: string;
    };
    result: null;
  };
  /** Drops an unresolved proposal */
  "store.discardUnresolvedRelation": {
    args: {
      sourceId: string;
      unresolvedRelationId: string;
    };
    result: {
      affectedIds: string[];
    };
  };
  /** A record's page types, or ["note"] when it has none */
  "store.effectiveTypes": {
    args: {
      record: unknown;
    };
    result: unknown[];
  };
  /** Erases every page in the recycle bin */
  "store.emptyTrash": {
    args: Record<string, never>;
    result: null;
  };
  /** Asks for relations of a page that has none (at most every 5 minutes) */
  "store.ensureRelationsForOrphan": {
    args: {
      pageId: string;
    };
    result: {
      ran: boolean;
      added: number;
    };
  };
  /** Summaries without the template group's pages */
  "store.excludeTemplates": {
    args: {
      summaries: PageSummary[];
      templateGroupId?: string;
    };
    result: PageSummary[];
  };
  /** The listed summary with that slug, or null */
  "store.findPageBySlug": {
    args: {
      slug: string;
    };
    result: PageSummary | null;
  };
  /** A new random version 4 UUID */
  "store.generateUuid": {
    args: Record<string, never>;
    result: string;
  };
  /** A group by id, or null */
  "store.getGroupById": {
    args: {
      id: string;
      libraryPath?: string;
    };
    result: GroupRecord | null;
  };
  /** Relations, merges and unresolved proposals of a page */
  "store.getRelatedForPage": {
    args: {
      slug: string;
    };
    result: RelatedForPage;
  };
  /** The remembered user id, or null */
  "store.getUserIdHint": {
    args: Record<string, never>;
    result: string | null;
  };
  /** Depth of a group (0 at the top, -1 for none) */
  "store.groupDepth": {
    args: {
      groups: unknown[];
      id?: string;
    };
    result: number;
  };
  /** Summaries of all live pages, newest first */
  "store.listAllPages": {
    args: Record<string, never>;
    result: PageSummary[];
  };
  /** The groups of the library */
  "store.listGroups": {
    args: {
      libraryPath?: string;
    };
    result: GroupRecord[];
  };
  /** Summaries of live pages outside the template group, newest first */
  "store.listPages": {
    args: Record<string, never>;
    result: PageSummary[];
  };
  /** Pages in the recycle bin, most recently deleted first */
  "store.listTrash": {
    args: Record<string, never>;
    result: TrashItem[];
  };
  /** Every record of pages/ then trash/, normalised */
  "store.loadAllPageRecords": {
    args: Record<string, never>;
    result: PageRecord[];
  };
  /** Pages with their relations for the graph, by id */
  "store.loadGraphPages": {
    args: Record<string, never>;
    result: GraphPage[];
  };
  /** The library's manifest; rebuilt when missing, unreadable or of another schema */
  "store.loadManifest": {
    args: {
      libraryPath?: string;
    };
    result: LibraryManifest;
  };
  /** The group tree with each group's pages, and the ungrouped pages, as the sidebar shows them */
  "store.loadPageTree": {
    args: Record<string, never>;
    result: PageTree;
  };
  /** Merges one page into another; the source goes to the recycle bin */
  "store.mergePageInto": {
    args: {
      sourcePageId: string;
      targetPageId: string;
      reason?: string;
    };
    result: {
      source: unknown;
      target: unknown;
      relationId: string;
      stages: string[];
    };
  };
  /** A parsed page object with defaults filled (no file access) */
  "store.migratePageFileIfNeeded": {
    args: {
      page: unknown;
    };
    result: PageRecord;
  };
  /** Moves a group under another parent (null: to the top) and/or to another place */
  "store.moveGroup": {
    args: {
      id: string;
      parentId?: string | null;
      order?: number;
      libraryPath?: string;
    };
    result: GroupRecord;
  };
  /** The known page types of a value, or the fallback */
  "store.normalizeTypes": {
    args: {
      value?: unknown;
      fallback?: unknown;
    };
    result: unknown;
  };
  /** Stores proposed relations of a page with their inverse twins */
  "store.persistRelations": {
    args: {
      sourceId: string;
      sourceTitle?: string;
      sourceSlug?: string;
      relations: unknown[];
      relationsSource?: string;
    };
    result: {
      affectedIds: string[];
      unresolved: unknown;
    };
  };
  /** What deleting a group would change */
  "store.planGroupDelete": {
    args: {
      groups: unknown[];
      targetId: string;
      deletePages?: boolean;
      recursive?: boolean;
      pages?: unknown[];
    };
    result: {
      removeGroupIds: string[];
      reparentedGroupIds: string[];
      trashPageIds: string[];
      ungroupPageIds: string[];
    };
  };
  /** Erases a page from the recycle bin */
  "store.purgePage": {
    args: {
      id: string;
    };
    result: null;
  };
  /** The stored group list */
  "store.readGroups": {
    args: {
      libraryPath?: string;
    };
    result: GroupRecord[];
  };
  /** A live page by id, or null */
  "store.readPageById": {
    args: {
      id: string;
    };
    result: PageRecord | null;
  };
  /** A live page by slug, or null */
  "store.readPageBySlug": {
    args: {
      slug: string;
    };
    result: PageRecord | null;
  };
  /** The deletion records of the library */
  "store.readTombstones": {
    args: {
      libraryPath?: string;
    };
    result: Tombstone[];
  };
  /** A page in the recycle bin by slug, or null */
  "store.readTrashPageBySlug": {
    args: {
      slug: string;
    };
    result: PageRecord | null;
  };
  /** Recounts the library and writes a new manifest */
  "store.rebuildManifest": {
    args: {
      libraryId?: string;
      libraryPath?: string;
    };
    result: LibraryManifest;
  };
  /** Rejects a pending relation */
  "store.rejectRelation": {
    args: {
      relationId: string;
    };
    result: null;
  };
  /** Removes an annotation from a page */
  "store.removeAnnotation": {
    args: {
      pageId: string;
      annotationId: string;
    };
    result: PageRecord;
  };
  /** Renames a group */
  "store.renameGroup": {
    args: {
      id: string;
      name: string;
      libraryPath?: string;
    };
    result: GroupRecord;
  };
  /** Turns an unresolved proposal into a relation to a chosen page */
  "store.resolveUnresolvedRelation": {
    args: {
      sourceId: string;
      targetId: string;
      unresolvedRelationId: string;
    };
    result: {
      affectedIds: string[];
    };
  };
  /** Brings a page back from the recycle bin */
  "store.restorePage": {
    args: {
      page?: unknown;
      pageId?: string;
      llmResponse?: unknown;
    };
    result: PageRecord;
  };
  /** The structural health check of the library */
  "store.runLint": {
    args: Record<string, never>;
    result: LintReport;
  };
  /** Puts a page into a group (none: ungrouped) */
  "store.setPageGroup": {
    args: {
      pageId: string;
      groupId?: string;
      libraryPath?: string;
    };
    result: null;
  };
  /** Remembers the signed-in user's id for manifests */
  "store.setUserIdHint": {
    args: {
      userId: string;
    };
    result: null;
  };
  /** The slug a title gives */
  "store.slugFromTitle": {
    args: {
      title: string;
    };
    result: string;
  };
  /** Similarity of two slugs from 0 to 1 */
  "store.slugSimilarity": {
    args: {
      a: string;
      b: string;
    };
    result: number;
  };
  /** Moves a page to the recycle bin */
  "store.softDeletePage": {
    args: {
      page?: unknown;
      pageId?: string;
    };
    result: null;
  };
  /** Undoes a merge: the absorbed page comes back */
  "store.splitPageFromMerge": {
    args: {
      relationId: string;
    };
    result: {
      source: unknown;
      main: unknown;
    };
  };
  /** Relation proposals split into automatic and pending by confidence */
  "store.splitRelationsByThreshold": {
    args: {
      relations: unknown[];
    };
    result: {
      auto: unknown[];
      pending: unknown[];
    };
  };
  /** Brings a page's manual wikilink relations in line with its body */
  "store.syncManualWikilinkRelations": {
    args: {
      page: unknown;
    };
    result: null;
  };
  /** Label and badge style of a page type */
  "store.typeDisplay": {
    args: {
      type: string;
      primary?: boolean;
    };
    result: {
      type: string;
      label: string;
      colour: string;
      variant: "primary" | "secondary";
    };
  };
  /** A slug for the title not taken by another live page */
  "store.uniqueSlug": {
    args: {
      title: string;
      ignoreId?: string;
      libraryPath?: string;
    };
    result: string;
  };
  /** Saves a page's title, body and metadata */
  "store.updatePage": {
    args: {
      id: string;
      title?: string;
      delta?: Delta;
      tags?: string[];
      llmResponse?: unknown;
    };
    result: PageRecord;
  };
  /** Whether moving a group under a parent would make a loop */
  "store.wouldCreateCycle": {
    args: {
      groups: unknown[];
      id: string;
      parentId?: string;
    };
    result: boolean;
  };
  /** Writes the group list */
  "store.writeGroups": {
    args: {
      groups: unknown[];
      libraryPath?: string;
    };
    result: null;
  };
  /** Writes the manifest file */
  "store.writeManifest": {
    args: {
      manifest: LibraryManifest;
      libraryPath?: string;
    };
    result: null;
  };
  /** Writes the deletion records */
  "store.writeTombstones": {
    args: {
      tombstones: Tombstone[];
      libraryPath?: string;
    };
    result: null;
  };
}

export interface Events {
  /** A page, the page list or the library changed */
  "pages-changed": {
    reason: string;
    pageId?: string;
  };
  /** The sign-in has ended */
  "session-expired": {
    reason: string;
  };
  /** Progress of long work */
  "job": {
    jobId: string;
    kind: string;
    stage: string;
    done: number;
    total: number;
    message: string;
    error?: unknown;
    detail?: unknown;
  };
}

export const EVENT_NAMES = ["pages-changed", "session-expired", "job"] as const;
