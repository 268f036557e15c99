// Who is signed in, for the screens that show it (the sidebar's account chip). Null in
// library mode (a library opened without an account) and until start-up has the profile.
import { createContext, useContext } from "react";

export interface SignedInUser {
  id: string;
  email: string;
  // The nickname, trimmed, or the part of the e-mail address before the at sign.
  displayName: string;
  is_admin: boolean;
}

export const SessionContext = createContext<SignedInUser | null>(null);

export function useSignedInUser(): SignedInUser | null {
  return useContext(SessionContext);
}
