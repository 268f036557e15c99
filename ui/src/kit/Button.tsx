import type { ButtonHTMLAttributes, ReactNode } from "react";
import { Spinner } from "./Spinner";

export type ButtonVariant = "primary" | "secondary" | "danger" | "ghost";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  small?: boolean;
  block?: boolean;
  // Shows a spinner, keeps the label for screen readers and blocks further presses.
  busy?: boolean;
  children?: ReactNode;
}

export function Button({ variant = "secondary", small, block, busy, className, disabled, children, type, ...rest }: ButtonProps) {
  const classes = ["k-button", variant === "secondary" ? "" : variant, small ? "small" : "", block ? "block" : "", className ?? ""]
    .filter(Boolean)
    .join(" ");
  return (
    <button type={type ?? "button"} className={classes} disabled={disabled || busy} aria-busy={busy || undefined} {...rest}>
      {busy && <Spinner />}
      {children}
    </button>
  );
}
