import { Card } from "../kit";

export function HelpCard({ supportEmail }: { supportEmail: string }) {
  return (
    <Card title="帮助与反馈">
      <p>使用过程中遇到任何问题，或有功能建议，欢迎发邮件告诉我们，我们会尽快回复。</p>
      {supportEmail && <a href={`mailto:${supportEmail}`}>{supportEmail}</a>}
    </Card>
  );
}
