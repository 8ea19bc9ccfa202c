export { Button, LinkButton, Card, Field, Input, Select, MessageLine, Spinner } from './components';
export type { ButtonProps, ButtonVariant } from './components';
export { PasswordField } from './PasswordField';
export type { PasswordFieldProps } from './PasswordField';
export * from './Icons';
