// The interface's shared components. Screens build on these rather than on one-off
// markup, so every screen gets the same focus, theme and dialog behaviour.
import "./tokens.css";
import "./kit.css";

export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { BusyScreen, Spinner } from "./Spinner";
export { Checkbox, FormMessage, PasswordField, TextAreaField, TextField } from "./Field";
export { Dialog, type DialogProps } from "./Dialog";
export { NOTICE_LIFETIME_MS, NoticeProvider, useNotices, type Notice, type NoticeKind } from "./Notices";
export { Badge, Card, PageHeader } from "./Card";
export { errorName, errorText } from "./errors";
export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { EmptyState } from "./EmptyState";
export { Pill, type PillTone } from "./Pill";
export { Segmented, type SegmentedOption } from "./Segmented";
export { StepProgress, type ProgressStep } from "./StepProgress";
export { Menu, type MenuEntry, type MenuProps } from "./Menu";
export { useConfirm, type ConfirmRequest } from "./Confirm";
export { useVirtualRows, type RowWindow } from "./virtualRows";
export { confirmNative } from "./nativeConfirm";
