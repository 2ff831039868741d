import { useEffect, useState, type FormEvent } from "react";
import { useNavigate } from "react-router";
import { getCurrentUser, login } from "../api/auth";
import { toastError } from "../pages/common/notify";

export function LoginPage() {
  const navigate = useNavigate();
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [submitting, setSubmitting] = useState(false);

  useEffect(() => {
    let live = true;
    getCurrentUser().then((user) => {
      if (live && user) navigate("/", { replace: true });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const name = username.trim();
  const canSubmit = !submitting && name !== "" && password !== "";

  async function submit(event: FormEvent) {
    event.preventDefault();
    // Submitting is a discrete event: the flag is rendered before a second Enter arrives.
    if (!canSubmit) return;
    setSubmitting(true);
    try {
      await login(name, password);
      navigate("/", { replace: true });
    } catch (failure) {
      toastError(failure, "登录失败。");
    } finally {
      setSubmitting(false);
    }
  }

  return (
    <div className="auth-screen">
      <div className="auth-card">
        <h1 className="auth-title">塔霖</h1>
        <p className="auth-subtitle">登录到进化控制台</p>
        <form className="auth-form" onSubmit={submit}>
          <label className="auth-field">
            <span>用户名</span>
            <input
              className="auth-input"
              type="text"
              placeholder="用户名"
              autoComplete="username"
              autoFocus
              disabled={submitting}
              value={username}
              onChange={(e) => setUsername(e.target.value)}
            />
          </label>
          <label className="auth-field">
            <span>密码</span>
            <input
              className="auth-input"
              type="password"
              placeholder="密码"
              autoComplete="current-password"
              disabled={submitting}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <button type="submit" className="auth-button" disabled={!canSubmit}>
            {submitting ? "登录中…" : "登录"}
          </button>
        </form>
        <p className="auth-foot">使用 executor 账号登录（SSO）</p>
      </div>
    </div>
  );
}
