import * as Dialog from "@radix-ui/react-dialog";
import "./shortcuts.css";

const SHORTCUTS: Array<[string, string]> = [
  ["Ctrl K", "按 ID 打开 trace、测试、评估或进化会话"],
  ["Alt ←　/　Alt →", "后退 / 前进"],
  ["鼠标侧键", "后退 / 前进"],
  ["j　/　↓", "列表中的下一行"],
  ["k　/　↑", "列表中的上一行"],
  ["Home　/　End", "列表的第一行 / 最后一行"],
  ["Enter", "打开光标所在的行"],
  ["→　/　←", "调用树中展开 / 折叠节点"],
  ["Enter　/　Shift Enter", "事件搜索中的下一个 / 上一个匹配"],
  ["n　/　N", "对比中的下一处 / 上一处差异"],
  ["右键", "复制 ID 或事件 JSON"],
  ["?", "显示本帮助"],
  ["Esc", "关闭"],
];

/** The list of the console's keyboard shortcuts, in a dialog. */
export function ShortcutsPanel({ open, setOpen }: { open: boolean; setOpen: (open: boolean) => void }) {
  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Portal>
        <Dialog.Overlay className="shortcuts-overlay" />
        <Dialog.Content className="shortcuts-panel" aria-describedby={undefined}>
          <Dialog.Title className="shortcuts-title">快捷键</Dialog.Title>
          <dl className="shortcuts-list">
            {SHORTCUTS.map(([keys, what]) => (
              <div key={keys + what} className="shortcuts-row">
                <dt>
                  <kbd>{keys}</kbd>
                </dt>
                <dd>{what}</dd>
              </div>
            ))}
          </dl>
          <Dialog.Close className="config-button small shortcuts-close">关闭</Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
