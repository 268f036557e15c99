import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router-dom";
import { App } from "./shell/App";
import { NoticeProvider } from "./kit";
import "./styles/base.css";

// A data router, so that a screen can hold navigation while it has unsaved changes
// (useBlocker); the screens themselves are routed inside App.
const router = createBrowserRouter([{ path: "*", element: <App /> }]);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <NoticeProvider>
        <RouterProvider router={router} />
      </NoticeProvider>
    </StrictMode>,
  );
}
