// The home screen at "/".
export class HomePage {
  constructor(page, origin) {
    this.page = page;
    this.origin = origin;
  }
  // Opens the home screen and waits until its list has loaded (the count shows then).
  async goto() {
    await this.page.goto(this.origin + "/");
    await this.count().waitFor();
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
