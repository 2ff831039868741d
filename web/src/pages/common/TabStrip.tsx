import * as Tabs from "@radix-ui/react-tabs";
import type { ReactNode } from "react";
import { clsx } from "clsx";

export interface Tab {
  value: string;
  label: ReactNode;
  /** Mounted only while its tab is active: leaving a tab discards its state. */
  content: ReactNode;
}

/**
 * A row of tabs over the active tab's pane. The arrow keys walk the row (round from the last tab
 * to the first and back), and a tab becomes active as soon as it gets focus.
 */
export function TabStrip({ tabs, defaultValue, className }: { tabs: Tab[]; defaultValue: string; className?: string }) {
  return (
    <Tabs.Root defaultValue={defaultValue} activationMode="automatic" className={className}>
      <Tabs.List loop className="flex gap-1 border-b border-border">
        {tabs.map((tab) => (
          <Tabs.Trigger
            key={tab.value}
            value={tab.value}
            className={clsx(
              "-mb-px cursor-pointer border-b-2 border-transparent px-4 py-2",
              "text-sm font-medium text-muted-foreground outline-none hover:text-foreground",
              "focus-visible:rounded-t-md focus-visible:bg-[var(--hover)]",
              "data-[state=active]:border-primary data-[state=active]:text-primary",
            )}
          >
            {tab.label}
          </Tabs.Trigger>
        ))}
      </Tabs.List>
      {tabs.map((tab) => (
        <Tabs.Content key={tab.value} value={tab.value} className="tab-pane mt-4 outline-none">
          {tab.content}
        </Tabs.Content>
      ))}
    </Tabs.Root>
  );
}
