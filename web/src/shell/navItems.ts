export interface NavItem {
  to: string;
  label: string;
  icon: string;
  /** Active only on the path itself, not below it. */
  exact: boolean;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { to: "/", label: "监测", icon: "📊", exact: true },
  { to: "/evaluation", label: "评估", icon: "📝", exact: false },
  { to: "/evolve", label: "进化", icon: "🧬", exact: false },
  { to: "/harness", label: "Agent 要素", icon: "🔧", exact: false },
  { to: "/dataset", label: "数据集", icon: "🗂️", exact: false },
  { to: "/tests", label: "单次测试", icon: "🧪", exact: false },
  { to: "/config", label: "配置", icon: "⚙️", exact: false },
];
