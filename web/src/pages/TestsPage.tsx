import { PageHeader } from "./PageHeader";

export function TestsPage() {
  return (
    <div className="tests-page">
      <PageHeader title="单次测试" />
    </div>
  );
}
