// The page editor at "/edit/:id" and "/new".
export class EditorPage {
  constructor(page, origin) {
    this.page = page;
    this.origin = origin;
  }
  async gotoNew() {
    await this.page.goto(this.origin + "/new");
    await this.body().waitFor();
  }
  async gotoEdit(id) {
    await this.page.goto(this.origin + "/edit/" + encodeURIComponent(id));
    await this.body().waitFor();
  }
  body() {
    return this.page.getByRole("textbox", { name: "内容" });
  }
  title() {
    return this.page.getByRole("textbox", { name: "标题", exact: true });
  }
  tags() {
    return this.page.getByRole("textbox", { name: /^标签/ });
  }
  tool(name) {
    return this.page.getByRole("toolbar", { name: "格式" }).getByRole("button", { name });
  }
  picker() {
    return this.page.getByTestId("link-picker");
  }
  async save() {
    await this.page.getByRole("button", { name: /^(保存|创建)$/ }).click();
  }
  error() {
    return this.page.locator(".page-editor .k-message.error");
  }
  // Presses a toolbar button that opens the page's file chooser and answers it with
  // `files` (paths, or {name, mimeType, buffer}).
  async insertThroughChooser(toolName, files) {
    const [chooser] = await Promise.all([this.page.waitForEvent("filechooser"), this.tool(toolName).click()]);
    await chooser.setFiles(files);
  }
  // The editor's line for a finished insertion or a failure.
  banner() {
    return this.page.locator(".rich-editor-banner").filter({ hasNot: this.page.locator(".k-spinner") });
  }
  // Puts files on a paste event in the editor, as pasting a copied image file does.
  async pasteFile({ name, mimeType, buffer }) {
    await this.body().evaluate(
      (el, { name, mimeType, bytes }) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], name, { type: mimeType }));
        el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      },
      { name, mimeType, bytes: [...buffer] },
    );
  }
  // Puts HTML (and its plain text) on a paste event in the editor, as a paste from another
  // program does.
  async pasteHtml(html, text = "") {
    await this.body().evaluate(
      (el, { html, text }) => {
        const data = new DataTransfer();
        data.setData("text/html", html);
        data.setData("text/plain", text);
        el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
      },
      { html, text },
    );
  }
}
