// The new-page dialog, its progress display and the merge confirmation as a test sees
// them; and the scripted model of a test-mode service.

// Texts only the system message of each model call holds: a scripted reply goes to its
// call whichever of the two concurrent calls (decision, compile) arrives first.
export const CALL = {
  decision: "负责判断文档应该合并还是创建新页面",
  compile: "You are a wiki compiler",
  relations: "你是知识图谱分析助手",
};

export function compileReply({ title, types = ["concept", "note"], tags = ["测试"], summary = "一句话摘要" }) {
  return JSON.stringify({ title, pageTypes: types, tags, summary, body_html: "<p>" + title + "</p>" });
}

// Queues replies of the scripted provider, after clearing what an earlier flow left.
export async function script(service, replies) {
  await service.admin("/api/admin/scripted/reset", { method: "POST", body: {} });
  await service.admin("/api/admin/scripted/replies", { method: "POST", body: { replies } });
}

export class NewPageDialog {
  constructor(page) {
    this.page = page;
    this.root = page.getByRole("dialog", { name: "新建档案" });
    this.title = this.root.getByLabel("标题");
    this.content = this.root.getByLabel("内容");
    this.create = this.root.getByRole("button", { name: "创建" });
    this.message = this.root.getByRole("alert");
  }

  async open() {
    await this.page.getByRole("complementary", { name: "侧栏" }).getByRole("button", { name: "新建档案" }).click();
    await this.root.waitFor();
  }

  async fill(title, content) {
    await this.title.fill(title);
    await this.content.fill(content);
  }
}

export class Progress {
  constructor(page) {
    this.page = page;
    this.root = page.getByTestId("ingest-progress");
    this.dialog = page.getByRole("dialog", { name: "AI 正在整理档案" });
    this.bar = this.root.getByRole("progressbar");
    this.error = this.root.getByRole("alert");
    this.close = this.root.getByRole("button", { name: "关闭" });
  }

  // The step titles with their state ("done", "active", "pending").
  async steps() {
    return this.root.locator(".ingest-step").evaluateAll((items) =>
      items.map((li) => [li.querySelector(".ingest-step-title").firstChild.textContent, li.classList[1]]),
    );
  }
}

export class MergeConfirm {
  constructor(page) {
    this.root = page.getByRole("dialog", { name: "这篇和已有档案像是同一主题" });
    this.merge = this.root.getByRole("button", { name: "合并进去" });
    this.separate = this.root.getByRole("button", { name: "还是单独建页" });
  }
}
