import { defineConfig } from "vite";

// The built files are compiled into the executables, so keep their names stable per content.
export default defineConfig({
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
    chunkSizeWarningLimit: 2000,
  },
  server: { port: 1420, strictPort: true },
});
