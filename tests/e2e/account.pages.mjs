// Page objects of the account screens: what a person sees and does on them, so the flows
// read as steps and a changed label is fixed in one place.

export class SignInPage {
  constructor(page) {
    this.page = page;
    this.heading = page.getByRole("heading", { name: "欢迎回来" });
    this.email = page.getByLabel("邮箱");
    this.password = page.getByLabel("密码", { exact: true });
    this.submit = page.getByRole("button", { name: "登录", exact: true });
    this.message = page.locator(".auth-form .k-message");
    this.notice = page.locator(".auth-notice .k-message");
    this.retry = page.getByRole("button", { name: "重试" });
  }
  async waitFor() {
    await this.heading.waitFor();
  }
  async signIn(email, password) {
    await this.email.fill(email);
    await this.password.fill(password);
    await this.submit.click();
  }
}

export class RegisterPage {
  constructor(page) {
    this.page = page;
    this.heading = page.getByRole("heading", { name: "创建账号" });
    this.email = page.getByLabel("邮箱");
    this.nickname = page.getByLabel("昵称");
    this.password = page.getByLabel("密码", { exact: true });
    this.confirm = page.getByLabel("确认密码");
    this.consent = page.getByRole("checkbox");
    this.submit = page.getByRole("button", { name: /创建账号|已创建/ });
    this.message = page.locator(".auth-form .k-message");
  }
  async waitFor() {
    await this.heading.waitFor();
  }
  async fill({ email, nickname = "", password, confirm = password }) {
    await this.email.fill(email);
    await this.nickname.fill(nickname);
    await this.password.fill(password);
    await this.confirm.fill(confirm);
  }
}

export class SettingsPage {
  constructor(page) {
    this.page = page;
    this.heading = page.getByRole("heading", { name: "设置", exact: true });
    this.accountInfo = page.getByRole("region", { name: "账户信息" });
    this.telemetry = page.getByRole("region", { name: "匿名使用统计" });
    this.appearance = page.getByRole("region", { name: "外观" });
    this.account = page.getByRole("region", { name: "账号", exact: true });
    this.signOut = this.account.getByRole("button", { name: "退出登录" });
  }
  async open(origin) {
    await this.page.goto(origin + "/settings");
    await this.heading.waitFor();
    await this.accountInfo.waitFor();
    await this.page.waitForFunction(() => !document.querySelector('[aria-busy="true"]'));
  }
  theme(label) {
    return this.appearance.getByRole("radio", { name: label });
  }
}

export class SignOutDialog {
  constructor(page) {
    this.page = page;
    this.dialog = page.getByRole("dialog", { name: "退出登录" });
    this.wipe = this.dialog.getByRole("checkbox", { name: "同时删除这台电脑上的档案副本" });
    this.confirmKeep = this.dialog.getByRole("button", { name: "退出登录" });
    this.confirmWipe = this.dialog.getByRole("button", { name: "删除本机档案并退出" });
    this.warning = this.dialog.locator(".k-message.warning");
  }
}

// The ready application: the sidebar and the home screen's recent pages.
export async function waitForReady(page) {
  await page.getByRole("complementary", { name: "侧栏" }).waitFor();
  await page.getByRole("heading", { name: "最近档案" }).waitFor();
}
