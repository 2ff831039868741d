import { PageHeader } from "./PageHeader";

export function ModelConfigPage() {
  return (
    <div className="config-page">
      <PageHeader title="大模型 API 配置" />
    </div>
  );
}
