// Small line icons of the tree, drawn in the text colour so both themes get them right.
const common = { width: 16, height: 16, viewBox: "0 0 16 16", fill: "none", stroke: "currentColor", strokeWidth: 1.3, "aria-hidden": true } as const;

export function FolderIcon({ open }: { open: boolean }) {
  return open ? (
    <svg {...common}>
      <path d="M1.5 4V12.5H12.5L14.5 7H4L2 12" strokeLinejoin="round" />
      <path d="M1.5 4V3H6L7.5 4.5H12.5V7" strokeLinejoin="round" />
    </svg>
  ) : (
    <svg {...common}>
      <path d="M1.5 3H6L7.5 4.5H14.5V13H1.5Z" strokeLinejoin="round" />
    </svg>
  );
}

export function PageIcon() {
  return (
    <svg {...common}>
      <path d="M3.5 1.5H9.5L12.5 4.5V14.5H3.5Z" strokeLinejoin="round" />
      <path d="M9.5 1.5V4.5H12.5M5.5 8H10.5M5.5 10.5H10.5" />
    </svg>
  );
}
