// The page view at "/entry/:slug".
export class EntryPage {
  constructor(page, origin) {
    this.page = page;
    this.origin = origin;
  }
  async goto(slug) {
    await this.page.goto(this.origin + "/entry/" + encodeURIComponent(slug));
    await this.waitLoaded();
  }
  async waitLoaded() {
    await this.page.locator('[data-screen="/entry/:slug"]').waitFor();
    await this.page.locator(".entry-loading").waitFor({ state: "detached" });
  }
  title() {
    return this.page.locator(".entry-title");
  }
  body() {
    return this.page.getByTestId("reader-body");
  }
  relationRows() {
    return this.page.getByTestId("relation-row");
  }
  relationRow(title) {
    return this.relationRows().filter({ has: this.page.locator(".relation-title", { hasText: title }) });
  }
  section(name) {
    return this.page.locator(".entry-section", { has: this.page.getByRole("heading", { name }) });
  }
  async openDelete() {
    await this.page.getByRole("button", { name: "删除", exact: true }).click();
    return this.page.getByRole("dialog", { name: "删除档案" });
  }
}
