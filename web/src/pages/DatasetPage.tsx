import { PageHeader } from "./PageHeader";

export function DatasetPage() {
  return (
    <div className="dataset-page">
      <PageHeader title="数据集" />
    </div>
  );
}
