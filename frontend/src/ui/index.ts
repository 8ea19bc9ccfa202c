export {
  Button,
  LinkButton,
  Card,
  Field,
  Input,
  Select,
  ChoiceSelect,
  MessageLine,
  Spinner,
  LoadingPage,
} from './components';
export type { ButtonProps, ButtonVariant, ChoiceSelectProps } from './components';
export { ConfirmDialog, useConfirm } from './ConfirmDialog';
export type { ConfirmOptions } from './ConfirmDialog';
export { PasswordField } from './PasswordField';
export type { PasswordFieldProps } from './PasswordField';
export * from './Icons';
export { saveFile } from './saveFile';
export { counted } from './counted';
