import { PageHeader } from "../PageHeader";
import "../common/fields.css";
import { TabStrip } from "../common/TabStrip";
import "./dataset.css";
import { GoldenTab } from "./GoldenTab";
import { GrowingTab } from "./GrowingTab";
import { ReviewTab } from "./ReviewTab";

const TABS = [
  { value: "golden", label: "Golden", content: <GoldenTab /> },
  { value: "growing", label: "Growing", content: <GrowingTab /> },
  { value: "review", label: "待标注", content: <ReviewTab /> },
];

export function DatasetPage() {
  return (
    <div className="dataset-page">
      <PageHeader
        title="数据集"
        desc="评估集两层结构：Golden（冻结基准，benchmark 用）· Growing（探索集，生产 promote 入库）· 待标注（promote 闸门队列）"
      />
      <TabStrip tabs={TABS} defaultValue="golden" />
    </div>
  );
}
