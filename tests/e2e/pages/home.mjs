// The home screen at "/".
export class HomePage {
  constructor(page, origin) {
    this.page = page;
    this.origin = origin;
  }
  async goto() {
    await this.page.goto(this.origin + "/");
    await this.page.getByRole("heading", { name: "最近档案" }).waitFor();
  }
  cards() {
    return this.page.locator(".home-card");
  }
  card(title) {
    return this.page.locator(".home-card", { has: this.page.locator(".home-card-title", { hasText: title }) });
  }
  chip(label) {
    return this.page.getByRole("group", { name: "按分类筛选" }).getByRole("button", { name: label, exact: true });
  }
  count() {
    return this.page.getByTestId("home-count");
  }
}
